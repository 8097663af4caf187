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
// Two fast paths hand over whole lines the reader holds without a step of
// their own, giving the bytes the steps would: outside a waypoint, the lines
// before the one that holds a waypoint start are written as they are, since
// each such step only writes its line; inside an open waypoint whose block
// holds no further start, the lines before the one that holds a waypoint
// start, "</wpt>", "<sym>" or "</sym>" are appended, since such a line can
// neither cut the block nor change what its searches find, so its step only
// appends it.
#include "waypoints/waypoint_rewriter.h"

#include "waypoints/declared_encoding.h"
#include "waypoints/waypoint_edit.h"

#include <algorithm>
#include <memory>
#include <string>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// The text read but not yet written, and the state of the loop around it.
struct PendingBlock {
  std::string text;              // holds the pending block from `start` on
  std::size_t start = 0;         // text before it has been written
  bool open = false;             // the waypoint-open flag
  bool searched_through = false; // no further "<wpt" in the whole block
  WaypointSearch search;
  // The block is still the last line read, viewed where the reader holds it
  // and without its line end, instead of a copy in `text`.
  bool on_line = false;
  std::string_view line;
};

// Writes `block` with the inserted text of `edit`.
static void write_block(TextWriter &output, std::string_view block,
                        const WaypointEdit &edit) {
  if (edit.insert_at == NOT_FOUND) {
    write_text(output, block);
    return;
  }
  write_text(output, block.substr(0, edit.insert_at));
  write_text(output, edit.opening);
  write_text(output, edit.text);
  write_text(output, edit.closing);
  write_text(output, block.substr(edit.insert_at));
}

// Makes `rest`, the end of the line just read, the pending block of a
// waypoint. The block views the line where the reader holds it; its line end
// is owed.
static void open_block(PendingBlock &pending, std::string_view rest) {
  pending.text.clear();
  pending.line = rest;
  pending.on_line = true;
  pending.start = 0;
  pending.open = true;
  pending.searched_through = false;
  pending.search = WaypointSearch();
}

// The pending block from its start on; a block still on the reader's line
// lacks its line end.
static std::string_view block_text(const PendingBlock &pending) {
  std::string_view whole = pending.on_line ? pending.line : pending.text;
  return whole.substr(pending.start);
}

// Copies a block that views the reader's line into `text`, with its line
// end, before the reader reads on and moves its bytes.
static void keep_block(PendingBlock &pending) {
  std::string_view block = block_text(pending);
  // Room for the line end and some lines more, so that a long line is not
  // copied again by the next appends.
  pending.text.reserve(block.size() + block.size() / 8 + 1);
  pending.text.assign(block.data(), block.size());
  pending.text.push_back('\n');
  pending.start = 0;
  pending.on_line = false;
  pending.line = std::string_view();
}

// Drops the text already written once it outweighs the pending block, so no
// cut copies the rest of a long line.
static void compact_block(PendingBlock &pending) {
  if (pending.start > 0 && pending.start >= pending.text.size() / 2) {
    pending.text.erase(0, pending.start);
    pending.start = 0;
  }
}

// Appends `line` and its line end to the pending block.
static void append_line(PendingBlock &pending, std::string_view line) {
  compact_block(pending);
  pending.text.append(line.data(), line.size());
  pending.text.push_back('\n');
}

// A step in the Outside state. Text before a "<wpt" is written; the line is
// searched further in this step only when it begins with "<wpt". Returns
// whether it does.
static bool take_outside_line(PendingBlock &pending, TextWriter &output,
                              std::string_view line) {
  std::size_t start = find_waypoint_start(line, 0);
  if (start == NOT_FOUND) {
    write_text(output, line);
    write_text(output, "\n");
    return false;
  }
  write_text(output, line.substr(0, start));
  open_block(pending, line.substr(start));
  return start == 0;
}

// The first waypoint start of `text`.
static std::size_t find_first_start(std::string_view text) {
  return find_waypoint_start(text, 0);
}

// Steps in the Outside state on lines without "<wpt" write each line as it
// is; the reader's held lines up to the first "<wpt" are copied in one go.
static void copy_outside_lines(TextReader &input, TextWriter &output) {
  std::string_view lines = held_lines_before(input, find_first_start);
  write_held_lines(output, lines);
  skip_held_lines(input, lines.size());
}

// Once the block holds no further "<wpt", a line of an open waypoint without
// "<wpt", "</wpt>", "<sym>" or "</sym>" can neither cut the block nor change
// what its searches find, so its step only appends it: the reader's held
// lines up to the first such tag are appended in one go.
static void gather_inner_lines(TextReader &input, PendingBlock &pending) {
  if (!pending.searched_through) {
    return;
  }
  std::string_view lines = held_lines_before(input, find_waypoint_tag);
  if (lines.empty()) {
    return;
  }
  compact_block(pending);
  append_held_lines(pending.text, lines);
  skip_held_lines(input, lines.size());
}

// The rest of a step on an open waypoint: cut the block at a further "<wpt",
// edit it, and write it when it is closed or cut. Once the input has ended,
// the block is written in any case.
static void settle_block(PendingBlock &pending, TextWriter &output,
                         const TranslationTable &table,
                         const SymbolIndex &index, bool input_ended) {
  std::string_view block = block_text(pending);
  std::size_t cut = find_further_start(block, pending.search);
  std::string_view waypoint = block.substr(0, cut);
  WaypointEdit edit = edit_waypoint(waypoint, pending.search, table, index);
  if (cut == NOT_FOUND && !edit.closed && !input_ended) {
    pending.searched_through = true;
    return;
  }
  write_block(output, waypoint, edit);
  if (cut == NOT_FOUND) {
    if (pending.on_line) {
      write_text(output, "\n");
    }
    pending.text.clear();
    pending.start = 0;
    pending.open = false;
    pending.on_line = false;
    return;
  }
  // A further "<wpt" ends the block; the text from there on is the next one.
  pending.start += cut;
  pending.searched_through = false;
  pending.search = WaypointSearch();
}

// One step of the loop: the line joins the pending block, or starts one, and
// the block is settled.
static void take_line(PendingBlock &pending, TextWriter &output,
                      std::string_view line, const TranslationTable &table,
                      const SymbolIndex &index) {
  if (pending.open) {
    append_line(pending, line);
  } else if (!take_outside_line(pending, output, line)) {
    return;
  }
  settle_block(pending, output, table, index, false);
}

// Returns `table` with its names as a file declared in another encoding than
// UTF-8 takes them: non-ASCII characters as character references.
static std::unique_ptr<TranslationTable>
referenced_translations(const TranslationTable &table) {
  auto referenced = std::make_unique<TranslationTable>(table);
  for (int i = 0; i < referenced->count; ++i) {
    std::string &name = referenced->entries[static_cast<std::size_t>(i)].name;
    name = with_character_references(name);
  }
  return referenced;
}

void rewrite_waypoints(TextReader &input, TextWriter &output,
                       const TranslationTable &table) {
  std::string_view line;
  if (!read_line(input, line)) {
    return;
  }
  // The table's names are UTF-8; the symbol texts come from the file itself
  // and stay as they are.
  std::unique_ptr<TranslationTable> referenced;
  if (declares_other_encoding(line)) {
    referenced = referenced_translations(table);
  }
  const TranslationTable &names = referenced ? *referenced : table;
  SymbolIndex index = index_symbols(names);
  PendingBlock pending;
  take_line(pending, output, line, names, index);
  for (;;) {
    if (pending.open && pending.on_line) {
      // The last line stays where the reader holds it, so a one-line file
      // is never copied.
      if (at_end_of_input(input)) {
        break;
      }
      keep_block(pending);
    }
    if (pending.open) {
      gather_inner_lines(input, pending);
    } else {
      copy_outside_lines(input, output);
    }
    if (!read_line(input, line)) {
      break;
    }
    take_line(pending, output, line, names, index);
  }
  // Without further lines the steps go on one cut at a time: each pending
  // waypoint is edited as it would be had lines followed, and what can't be
  // edited is written unchanged.
  while (pending.open) {
    settle_block(pending, output, names, index, true);
  }
}
