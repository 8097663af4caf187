// The waypoint rewriter: copies a waypoint file and has each waypoint edited
// on the way, holding only what an edit can still change.
//
// The rewriter gives the bytes that the steps of the line loop give, one
// step for each line read: a line outside waypoints is written as it is; a
// line that holds a waypoint start opens a pending block there, and the text
// before it is written; each step of an open block cuts it at its first
// further waypoint start, at most once a step, edits the part before the cut
// and writes it with the cut; a block without a cut is written once its
// waypoint is closed; at the end of the input the steps go on without
// reading, one cut at a time, and the last block is written edited or
// unchanged.
//
// It writes those bytes as soon as no later byte can change them, also in
// the middle of a long line, and holds only the pending block from its
// "<wpt" on. Text outside waypoints goes out as it arrives. A waypoint whose
// "<sym>", "</sym>" and "</wpt>" have come in this order is edited and
// written at its "</wpt>": the first of each tag never changes, so neither
// does its edit, nor whether it is closed, and a further start can only cut
// it behind its "</wpt>". The rest of its step's line is written as it
// arrives, and a further start there opens the next block as the cut would.
// Only a block that is closed without that order (a "</sym>" and a "</wpt>"
// but no "<sym>" before them) waits for its step, since a "<sym>" later on
// its line would make it an edit.
//
// Which step settles a block depends on the line ends: a block that a line
// begins with has its first step at that line's end, one opened behind text
// or by a cut at the end of the line after, since the step that opened it
// settled nothing more. The loop counts the line ends still due.
//
// The block is never copied: it is the start of the bytes the reader holds,
// with their line ends as read, and every byte before it has been written and
// released. The edit's tags hold no line end, so it finds them where it would
// in the block of the plain steps, whose lines end in LF alone; the writer
// puts back the CRs of those line ends.
#include "waypoints/waypoint_rewriter.h"

#include "text/bytes.h"
#include "waypoints/declared_encoding.h"
#include "waypoints/waypoint_edit.h"
#include "waypoints/waypoint_tags.h"

#include <memory>
#include <string>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// Where the loop stands.
enum class Phase {
  OUTSIDE, // no waypoint is pending
  OPEN,    // a waypoint's block is pending; it begins the bytes held
  SETTLED  // a waypoint was written before the step that settles it ended:
           // the rest of that step's line goes on as text of the block
};

// The state of the loop between two calls.
struct Loop {
  Phase phase = Phase::OUTSIDE;
  // The byte before those held ends a line, or there is none: a waypoint
  // start at the front of the held bytes begins its line.
  bool at_line_start = true;
  // OPEN: the line ends still to come before the block's first step, 0 once
  // it came (each line end is a step then). SETTLED: the line ends still to
  // come before the step ends, at least 1.
  std::size_t line_ends_due = 0;
  // OPEN, SETTLED: the line ends of the held bytes before this offset are
  // counted.
  std::size_t counted = 0;
  // SETTLED, until the bytes held change: the first "<" of the held bytes
  // where the scan of the settled waypoint saw it, else npos.
  std::size_t next_tag = std::string_view::npos;
  WaypointSearch search; // OPEN: the tags of the block found so far
};

// What one run of the loop works with.
struct Rewrite {
  TextReader &input;
  TextWriter &output;
  const TranslationTable &table;
  const SymbolIndex &index;
  Loop loop;
  bool input_ended = false;
};

// Writes `text`, held bytes or a name of the table, as read_line and
// write_text would write them line by line.
static void write_lines(Rewrite &rewrite, std::string_view text) {
  write_held(rewrite.output, rewrite.input, text);
}

// Writes the first `count` held bytes and releases them.
static void write_held_bytes(Rewrite &rewrite, std::size_t count) {
  if (count == 0) {
    return;
  }
  std::string_view held = held_text(rewrite.input);
  write_lines(rewrite, held.substr(0, count));
  rewrite.loop.at_line_start = held[count - 1] == '\n';
  rewrite.loop.counted -=
      rewrite.loop.counted < count ? rewrite.loop.counted : count;
  release_held(rewrite.input, count);
}

// Writes `block`, the held bytes from the front on, with the inserted text
// of `edit`, and releases them. The block's bytes, and a symbol text from
// them, are the reader's, with the CRs of their line ends.
static void write_block(Rewrite &rewrite, std::string_view block,
                        const WaypointEdit &edit) {
  if (edit.insert_at != NOT_FOUND) {
    write_held_with(rewrite.output, rewrite.input, block, edit.insert_at,
                    edit.before, edit.text, edit.after);
  } else {
    write_lines(rewrite, block);
  }
  rewrite.loop.at_line_start = !block.empty() && block.back() == '\n';
  release_held(rewrite.input, block.size());
}

// How many of `held`'s first `count` bytes may be written while more may
// follow: all but a CR at their end, whose LF may come with the next bytes
// and make it the CR of a line end.
static std::size_t writable(Rewrite &rewrite, std::string_view held,
                            std::size_t count) {
  if (!rewrite.input_ended && count > 0 && held[count - 1] == '\r') {
    return count - 1;
  }
  return count;
}

// Returns the first waypoint start in `held` that the bytes held decide: one
// that the held bytes end in needs the byte behind it, unless the input has
// ended. npos when there is none. `first_tag`, where not npos, is the first
// "<" of `held`: the search begins there.
static std::size_t decided_start(Rewrite &rewrite, std::string_view held,
                                 std::size_t first_tag = NOT_FOUND) {
  std::size_t start = NOT_FOUND;
  if (first_tag != NOT_FOUND &&
      tag_at(held, first_tag) == TagKind::WAYPOINT_START) {
    start = first_tag;
  } else {
    start = find_waypoint_start(held, first_tag == NOT_FOUND ? 0 : first_tag);
  }
  if (start != NOT_FOUND && !rewrite.input_ended &&
      start + WAYPOINT_START_TAG.size() >= held.size()) {
    return NOT_FOUND;
  }
  return start;
}

// The bytes of `held` before any waypoint start that may still come: all
// of them once the input has ended, else all but a start of "<wpt" at their
// end.
static std::size_t decided_text(Rewrite &rewrite, std::string_view held) {
  if (rewrite.input_ended) {
    return held.size();
  }
  std::size_t decided = held.size();
  std::size_t tail = held.size() < WAYPOINT_START_TAG.size()
                         ? 0
                         : held.size() - WAYPOINT_START_TAG.size();
  std::size_t lt = held.find('<', tail);
  if (lt != NOT_FOUND) {
    decided = lt;
  }
  return decided;
}

// Opens the block of the waypoint that begins the held bytes, with its
// first step `line_ends_due` line ends away.
static void open_block(Rewrite &rewrite, std::size_t line_ends_due) {
  Loop &loop = rewrite.loop;
  loop.phase = Phase::OPEN;
  loop.line_ends_due = line_ends_due;
  // The "<wpt" that begins the block holds no line end.
  loop.counted = WAYPOINT_START_TAG.size();
  loop.search = WaypointSearch();
}

// Finds the `due`-th line end of `held` from `from` on, before `to`. Returns
// one past it and sets `due` to 0; where there are fewer, returns npos and
// takes those found off `due`.
static std::size_t find_line_end(std::string_view held, std::size_t from,
                                 std::size_t to, std::size_t &due) {
  if (from >= to) {
    return NOT_FOUND;
  }
  std::size_t lf =
      from + find_nth_byte(held.data() + from, to - from, '\n', due);
  return lf < to ? lf + 1 : NOT_FOUND;
}

// Outside waypoints: writes the held text up to the first waypoint start and
// opens its block. Returns false when the held bytes hold none that they
// decide.
static bool take_outside(Rewrite &rewrite) {
  std::string_view held = held_text(rewrite.input);
  std::size_t start = decided_start(rewrite, held);
  if (start == NOT_FOUND) {
    write_held_bytes(rewrite,
                     writable(rewrite, held, decided_text(rewrite, held)));
    return false;
  }
  bool begins_line =
      start == 0 ? rewrite.loop.at_line_start : held[start - 1] == '\n';
  write_held_bytes(rewrite, start);
  // The step of a line that begins with the waypoint settles it; one behind
  // text waits for the next line's step.
  open_block(rewrite, begins_line ? 1 : 2);
  return true;
}

// The rest of a settled waypoint's step: writes the held text up to the
// step's last line end, or up to a further waypoint start before it, which
// opens the next block as the step's cut would. Returns false when the held
// bytes end before either.
static bool take_settled(Rewrite &rewrite) {
  Loop &loop = rewrite.loop;
  std::string_view held = held_text(rewrite.input);
  std::size_t start = decided_start(rewrite, held, loop.next_tag);
  loop.next_tag = NOT_FOUND;
  std::size_t stop = start == NOT_FOUND ? decided_text(rewrite, held) : start;
  std::size_t end = find_line_end(held, loop.counted, stop, loop.line_ends_due);
  if (end != NOT_FOUND) {
    write_held_bytes(rewrite, end);
    loop.phase = Phase::OUTSIDE;
    return true;
  }
  loop.counted = stop;
  if (start == NOT_FOUND) {
    write_held_bytes(rewrite, writable(rewrite, held, stop));
    return false;
  }
  // The cut comes at the step's end: the block behind it has its first
  // step one line end later.
  std::size_t due = loop.line_ends_due + 1;
  write_held_bytes(rewrite, start);
  open_block(rewrite, due);
  return true;
}

// Writes the open block up to `end`, edited; its step, which ends the block,
// is `line_ends_due` line ends away, or past where it was.
static void settle_block(Rewrite &rewrite, std::size_t end) {
  Loop &loop = rewrite.loop;
  std::string_view block = held_text(rewrite.input).substr(0, end);
  WaypointEdit edit =
      edit_of_scanned(block, loop.search, rewrite.table, rewrite.index);
  write_block(rewrite, block, edit);
  loop.counted = 0;
}

// Returns the line ends from the open block's last count to the end of its
// step: those still due before its first step, or the next one.
static std::size_t step_line_ends(const Loop &loop) {
  return loop.line_ends_due > 0 ? loop.line_ends_due : 1;
}

// Writes the open block cut at `cut`, a further waypoint start, edited as
// the cut's step edits it, and opens the block from the cut on, which has
// its first step at the line end after that step's.
static void cut_block(Rewrite &rewrite, std::size_t cut) {
  std::size_t due = step_line_ends(rewrite.loop) + 1;
  settle_block(rewrite, cut);
  open_block(rewrite, due);
}

// Counts the line ends of the open block up to `to` off those due before its
// first step.
static void count_line_ends(Rewrite &rewrite, std::string_view held,
                            std::size_t to) {
  Loop &loop = rewrite.loop;
  if (loop.line_ends_due > 0 && loop.counted < to) {
    find_line_end(held, loop.counted, to, loop.line_ends_due);
  }
  if (loop.counted < to) {
    loop.counted = to;
  }
}

// The open block: takes its tags in order, and its line ends as steps,
// until a further start cuts it, its waypoint is complete, or a step
// settles it. Returns false when the held bytes end before any of these.
// Only the steps of a closed block settle it; the line ends of one that is
// not closed are counted only when the count is needed.
static bool take_open(Rewrite &rewrite) {
  Loop &loop = rewrite.loop;
  for (;;) {
    std::string_view held = held_text(rewrite.input);
    bool closed = is_closed(loop.search);
    std::size_t step = NOT_FOUND;
    if (closed) {
      std::size_t due = step_line_ends(loop);
      step = find_line_end(held, loop.counted, held.size(), due);
    }
    std::size_t at = 0;
    std::size_t from = loop.search.scanned;
    bool line_ends = true;
    ScanStop stop =
        scan_waypoint(held, loop.search, step == NOT_FOUND ? held.size() : step,
                      rewrite.input_ended, at, line_ends);
    if (!line_ends && loop.counted >= from) {
      loop.counted = at;
    } else if (stop != ScanStop::END || step == NOT_FOUND || at != step) {
      count_line_ends(rewrite, held, at);
    }
    switch (stop) {
    case ScanStop::FURTHER_START:
      cut_block(rewrite, at);
      return true;
    case ScanStop::COMPLETE: {
      // Nothing later changes the edit: the waypoint goes now, and its step
      // goes on past its "</wpt>".
      std::size_t due = step_line_ends(loop);
      std::size_t end = at + WAYPOINT_END_TAG.size();
      std::size_t next_tag = loop.search.next_tag;
      settle_block(rewrite, end);
      loop.phase = Phase::SETTLED;
      loop.line_ends_due = due;
      loop.next_tag = next_tag != NOT_FOUND ? next_tag - end : NOT_FOUND;
      return true;
    }
    case ScanStop::CLOSED_CHANGED:
      continue;
    case ScanStop::END:
      break;
    }
    // A step of the closed block came before any tag that changes it.
    if (step != NOT_FOUND && at == step) {
      settle_block(rewrite, step);
      loop.phase = Phase::OUTSIDE;
      return true;
    }
    if (!rewrite.input_ended) {
      return false;
    }
    // Without further lines the block is written as it stands.
    settle_block(rewrite, held.size());
    loop.phase = Phase::OUTSIDE;
    return true;
  }
}

// Makes the steps of the bytes the reader holds, as far as they decide them.
static void take_held_bytes(Rewrite &rewrite, bool input_ended) {
  rewrite.input_ended = input_ended;
  for (;;) {
    if (held_text(rewrite.input).empty()) {
      return;
    }
    bool went_on = false;
    switch (rewrite.loop.phase) {
    case Phase::OUTSIDE:
      went_on = take_outside(rewrite);
      break;
    case Phase::SETTLED:
      went_on = take_settled(rewrite);
      break;
    case Phase::OPEN:
      went_on = take_open(rewrite);
      break;
    }
    if (!went_on) {
      return;
    }
  }
}

// Reads the start of the input until its XML declaration is read whole, and
// tells whether the declaration names another encoding than UTF-8. The bytes
// read stay held for the loop.
static bool read_declared_encoding(TextReader &input) {
  DeclarationSearch search;
  for (;;) {
    std::string_view text = held_text(input);
    std::size_t end = find_declaration_end(text, search);
    if (end != NOT_FOUND) {
      return declares_other_encoding(text.substr(0, end));
    }
    // A declaration without an end takes the whole file.
    if (!read_more(input)) {
      return declares_other_encoding(held_text(input));
    }
  }
}

// Returns `table` with its names as the waypoint file takes them, or null
// when it takes every name as it is. The symbols stay as they are: they are
// compared with the file's own bytes.
static std::unique_ptr<TranslationTable>
prepared_translations(const TranslationTable &table, bool other_encoding) {
  std::unique_ptr<TranslationTable> prepared;
  for (int i = 0; i < table.count; ++i) {
    const std::string &name = table.entries[static_cast<std::size_t>(i)].name;
    if (takes_name_as_it_is(name, other_encoding)) {
      continue;
    }
    if (!prepared) {
      prepared = std::make_unique<TranslationTable>(table);
    }
    prepared->entries[static_cast<std::size_t>(i)].name =
        name_for_file(name, other_encoding);
  }
  return prepared;
}

void rewrite_waypoints(TextReader &input, TextWriter &output,
                       const TranslationTable &table) {
  bool other_encoding = read_declared_encoding(input);
  if (held_text(input).empty()) {
    return;
  }
  std::unique_ptr<TranslationTable> prepared =
      prepared_translations(table, other_encoding);
  const TranslationTable &names = prepared ? *prepared : table;
  SymbolIndex index = index_symbols(names);
  Rewrite rewrite{input, output, names, index, Loop()};
  read_held(input,
            [&](bool input_ended) { take_held_bytes(rewrite, input_ended); });
  // A last line without a line end is written with one.
  if (!rewrite.loop.at_line_start) {
    write_text(output, "\n");
  }
}
