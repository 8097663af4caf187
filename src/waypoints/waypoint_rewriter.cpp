// The waypoint rewriter: the line loop that copies a waypoint file and has
// each complete waypoint edited on the way.
//
// The loop keeps one pending block: the text read but not yet written, which
// begins with the "<wpt" of an open waypoint while the open flag is set.
// Each line read joins the block, or starts one at its first waypoint start
// when no waypoint is open (the text before that start is written at once).
// Then the block is settled: it is cut at the first further waypoint start,
// at most once a step, and the part before the cut is edited and written
// with the cut; a block without a cut is written once its waypoint is closed.
// At the end of the input the steps go on without reading, one cut at a
// time, and the last block is written edited or unchanged.
//
// The block is never copied: it is the start of the bytes the reader holds,
// with their line ends as read, and every byte before it has been written
// and released. The edit's tags hold no line end, so it finds them where it
// would in the block of the plain steps, whose lines end in LF alone; the
// writer puts back the CRs of those line ends. A step is a line taken into
// the block, and two fast paths take whole lines without a step of their
// own, giving the bytes the steps would: outside a waypoint, the lines before
// the one that holds a waypoint start are written as they are, since each
// such step only writes its line; inside an open waypoint whose block holds
// no further start, the lines before the one that holds a waypoint start or
// the tag that closes the waypoint are taken in, their tags into the block's
// search, since a step on such a line neither cuts the block nor finds it
// closed, so it writes nothing.
#include "waypoints/waypoint_rewriter.h"

#include "text/bytes.h"
#include "waypoints/declared_encoding.h"
#include "waypoints/waypoint_edit.h"
#include "waypoints/waypoint_tags.h"

#include <memory>
#include <string>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// The state of the loop between steps.
struct PendingBlock {
  bool open = false;   // the waypoint-open flag
  std::size_t end = 0; // the block's end in the held text
  // The block's next step is due with the next line, whatever that holds:
  // it was opened, or cut, by the step before, which settled nothing.
  bool step_due = false;
  WaypointSearch search;
};

// What one run of the loop works with.
struct Rewrite {
  TextReader &input;
  TextWriter &output;
  const TranslationTable &table;
  const SymbolIndex &index;
};

// Writes `text`, held bytes or a name of the table, as read_line and
// write_text would write them line by line.
static void write_lines(Rewrite &rewrite, std::string_view text) {
  write_held(rewrite.output, rewrite.input, text);
}

// Writes `block` with the inserted text of `edit`. The block's bytes, and a
// symbol text from them, are the reader's, with the CRs of their line ends.
static void write_block(Rewrite &rewrite, std::string_view block,
                        const WaypointEdit &edit) {
  if (edit.insert_at == NOT_FOUND) {
    write_lines(rewrite, block);
    return;
  }
  write_lines(rewrite, block.substr(0, edit.insert_at));
  write_text(rewrite.output, edit.before);
  write_lines(rewrite, edit.text);
  write_text(rewrite.output, edit.after);
  write_lines(rewrite, block.substr(edit.insert_at));
}

// Returns one past the end of the line that holds `from` in `text`: its LF,
// or the end of `text` for a last line without one.
static std::size_t line_end(std::string_view text, std::size_t from) {
  std::size_t lf =
      from + find_byte(text.data() + from, text.size() - from, '\n');
  return lf == text.size() ? lf : lf + 1;
}

// The rest of a step on an open waypoint: cut the block at a further "<wpt",
// edit it, and write it when it is closed or cut. Once the input has ended,
// the block is written in any case.
static void settle_block(PendingBlock &pending, Rewrite &rewrite,
                         bool input_ended) {
  std::string_view block = held_text(rewrite.input).substr(0, pending.end);
  std::size_t cut = find_further_start(block, pending.search);
  std::string_view waypoint = block.substr(0, cut);
  WaypointEdit edit =
      edit_waypoint(waypoint, pending.search, rewrite.table, rewrite.index);
  if (cut == NOT_FOUND && !edit.closed && !input_ended) {
    pending.step_due = false;
    return;
  }
  write_block(rewrite, waypoint, edit);
  if (cut == NOT_FOUND) {
    // A last line without a line end is written with one.
    if (block.back() != '\n') {
      write_text(rewrite.output, "\n");
    }
    release_held(rewrite.input, pending.end);
    pending.open = false;
    pending.end = 0;
    return;
  }
  // A further "<wpt" ends the block; the text from there on is the next one.
  release_held(rewrite.input, cut);
  pending.end -= cut;
  pending.step_due = true;
  pending.search = WaypointSearch();
}

// Steps in the Outside state over `lines`: the lines before the first
// waypoint start are written, then that line's text before it. The line
// opens a waypoint, and is searched further in this step only when it begins
// with "<wpt". Returns whether a waypoint was opened.
static bool take_outside_lines(PendingBlock &pending, Rewrite &rewrite,
                               std::string_view lines) {
  std::size_t start = find_waypoint_start(lines, 0);
  if (start == NOT_FOUND) {
    write_lines(rewrite, lines);
    // A last line without a line end is written with one.
    if (lines.back() != '\n') {
      write_text(rewrite.output, "\n");
    }
    release_held(rewrite.input, lines.size());
    return false;
  }
  bool begins_line = start == 0 || lines[start - 1] == '\n';
  write_lines(rewrite, lines.substr(0, start));
  release_held(rewrite.input, start);
  pending.open = true;
  pending.end = line_end(lines, start) - start;
  pending.step_due = true;
  pending.search = WaypointSearch();
  if (begins_line) {
    settle_block(pending, rewrite, false);
  }
  return true;
}

// The next step on an open waypoint that settles it, after the steps that
// only take lines into the block: the step of the line that holds a further
// waypoint start or the tag that closes the waypoint, or the step due with
// the next line if that comes first. Where there is none, every held line is
// taken in.
static void take_inner_lines(PendingBlock &pending, Rewrite &rewrite,
                             std::string_view lines) {
  std::size_t due = pending.step_due ? line_end(lines, pending.end) : 0;
  std::size_t tag = find_settling_tag(lines, pending.search);
  if (tag == NOT_FOUND) {
    // The due step, too, neither cuts the block nor finds it closed.
    pending.end = lines.size();
    pending.step_due = false;
    return;
  }
  // A tag in the lines of the due step is settled with them; the end of a
  // later tag's line is looked for from the tag, so that a long line that
  // holds many waypoints is not searched through at each of them.
  pending.end = tag < due ? due : line_end(lines, tag);
  settle_block(pending, rewrite, false);
}

// Makes the steps of the lines the reader holds: its whole lines, and once
// the input has ended the last line without a line end.
static void take_held_lines(PendingBlock &pending, Rewrite &rewrite,
                            bool input_ended) {
  for (;;) {
    std::string_view text = held_text(rewrite.input);
    std::string_view lines = text.substr(
        0, input_ended ? text.size() : held_lines_size(rewrite.input));
    if (!pending.open) {
      if (lines.empty() || !take_outside_lines(pending, rewrite, lines)) {
        return;
      }
      continue;
    }
    if (pending.end >= lines.size()) {
      return;
    }
    take_inner_lines(pending, rewrite, lines);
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
  PendingBlock pending;
  Rewrite rewrite{input, output, names, index};
  read_held_lines(input, [&](bool input_ended) {
    take_held_lines(pending, rewrite, input_ended);
  });
  // Without further lines the steps go on one cut at a time: each pending
  // waypoint is edited as it would be had lines followed, and what can't be
  // edited is written unchanged.
  while (pending.open) {
    settle_block(pending, rewrite, true);
  }
}
