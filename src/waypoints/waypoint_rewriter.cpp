// The waypoint rewriter: copies a waypoint file and adds each waypoint's
// translated symbol to its name.
#include "waypoints/waypoint_rewriter.h"

#include "waypoints/declared_encoding.h"

#include <algorithm>
#include <memory>
#include <string>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// A tag searched for, and the index of its byte that the search looks for
// first: one that is rare in GPX text, where lines hold many "<" but few "w"
// or "y".
struct Tag {
  std::string_view text;
  std::size_t key;
};

static constexpr Tag WAYPOINT_START = {"<wpt", 1};
static constexpr Tag WAYPOINT_END = {"</wpt>", 2};
static constexpr Tag SYMBOL_START = {"<sym>", 2};
static constexpr Tag SYMBOL_END = {"</sym>", 3};
static constexpr std::string_view NAME_START = "<name>";
static constexpr std::string_view NAME_SEPARATOR = " / ";
static constexpr std::string_view NEW_NAME_START = "\n<name>";
static constexpr std::string_view NEW_NAME_END = "</name>";
static constexpr std::string_view BLANKS = " \t";

// Position 4 is just past the "<wpt" that begins every block.
static constexpr std::size_t PAST_WAYPOINT_START = 4;
// The bytes that may follow "<wpt" where it is a whole tag name.
static constexpr std::string_view WAYPOINT_NAME_ENDS = " \t\r\n>/";

// The text read but not yet written, and the state of the loop around it.
struct PendingBlock {
  std::string text;           // holds the pending block from `start` on
  std::size_t start = 0;      // text before it has been written
  bool open = false;          // the waypoint-open flag
  std::size_t start_next = 1; // where the search for a further "<wpt" resumes
  bool searched_through = false; // no further "<wpt" in the whole block
  WaypointSearch search;
  // The block is still the last line read, viewed where the reader holds it
  // and without its line end, instead of a copy in `text`.
  bool on_line = false;
  std::string_view line;
};

SymbolIndex index_symbols(const TranslationTable &table) {
  SymbolIndex index;
  for (int i = 0; i < table.count; ++i) {
    // A later entry with the same symbol is never used.
    index.first_index.emplace(table.entries[static_cast<std::size_t>(i)].symbol,
                              i);
  }
  return index;
}

std::string_view translate_symbol(std::string_view symbol_text,
                                  const TranslationTable &table,
                                  const SymbolIndex &index) {
  auto found = index.first_index.find(symbol_text);
  if (found == index.first_index.end()) {
    return symbol_text;
  }
  return table.entries[static_cast<std::size_t>(found->second)].name;
}

// Returns the first `tag` that begins at or after `from` in `text`.
static std::size_t find_tag(std::string_view text, const Tag &tag,
                            std::size_t from) {
  std::size_t at = from + tag.key;
  std::size_t tail = tag.text.size() - tag.key;
  while (at + tail <= text.size()) {
    const char *hit = std::char_traits<char>::find(
        text.data() + at, text.size() - at, tag.text[tag.key]);
    if (!hit) {
      return NOT_FOUND;
    }
    at = static_cast<std::size_t>(hit - text.data());
    if (at + tail > text.size()) {
      return NOT_FOUND;
    }
    if (text.compare(at - tag.key, tag.text.size(), tag.text) == 0) {
      return at - tag.key;
    }
    ++at;
  }
  return NOT_FOUND;
}

// Tells whether the "<wpt" at `at` of `text` is a whole tag name: a blank, a
// tab, a line end, ">" or "/" follows it, or the text ends right after it.
// "<wptx1:" and the like are ordinary text.
static bool starts_waypoint(std::string_view text, std::size_t at) {
  std::size_t next = at + WAYPOINT_START.text.size();
  return next == text.size() ||
         WAYPOINT_NAME_ENDS.find(text[next]) != NOT_FOUND;
}

// Returns the first waypoint start at or after `from` in `text`.
static std::size_t find_waypoint_start(std::string_view text,
                                       std::size_t from) {
  for (std::size_t at = find_tag(text, WAYPOINT_START, from); at != NOT_FOUND;
       at = find_tag(text, WAYPOINT_START, at + 1)) {
    if (starts_waypoint(text, at)) {
      return at;
    }
  }
  return NOT_FOUND;
}

// The first position at which a tag of `length` bytes might still begin once
// more text is appended to a block of `size` bytes.
static std::size_t last_start(std::size_t size, std::size_t length) {
  return size < length ? 0 : size - length + 1;
}

// Returns the first `tag` at or after `from` in `block`, trying only the
// positions that earlier calls with the same `from` have not tried.
static std::size_t resume_search(std::string_view block, const Tag &tag,
                                 TagSearch &search, std::size_t from) {
  if (search.from != from) {
    search = TagSearch{from, from, NOT_FOUND};
  }
  if (search.found != NOT_FOUND) {
    return search.found;
  }
  search.found = find_tag(block, tag, search.next);
  search.next =
      std::max(search.next, last_start(block.size(), tag.text.size()));
  return search.found;
}

// Returns the first "</wpt>" at or after `from`, which is 4 or lies behind
// every position tried before. Every "</wpt>" is tried once; the first of all
// stays known for a later search from 4.
static std::size_t find_waypoint_end(std::string_view block,
                                     WaypointSearch &search, std::size_t from) {
  if (from == PAST_WAYPOINT_START && search.first_end != NOT_FOUND) {
    return search.first_end;
  }
  std::size_t end = find_tag(block, WAYPOINT_END, search.end_next);
  while (end != NOT_FOUND) {
    if (search.first_end == NOT_FOUND) {
      search.first_end = end;
    }
    if (end >= from) {
      search.end_next = end;
      return end;
    }
    end = find_tag(block, WAYPOINT_END, end + 1);
  }
  search.end_next = std::max(
      search.end_next, last_start(block.size(), WAYPOINT_END.text.size()));
  return NOT_FOUND;
}

// Removes the blanks and tabs at both ends of `text`.
static std::string_view trim_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(BLANKS);
  if (first == NOT_FOUND) {
    return std::string_view();
  }
  std::size_t last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

WaypointEdit edit_waypoint(std::string_view block, WaypointSearch &search,
                           const TranslationTable &table,
                           const SymbolIndex &index) {
  WaypointEdit edit;
  std::size_t symbol =
      resume_search(block, SYMBOL_START, search.symbol_start, 0);
  // Without a "<sym>" the first "</sym>" past the opening "<wpt" counts.
  std::size_t symbol_end_from = symbol == NOT_FOUND
                                    ? PAST_WAYPOINT_START
                                    : symbol + SYMBOL_START.text.size();
  std::size_t symbol_end =
      resume_search(block, SYMBOL_END, search.symbol_end, symbol_end_from);
  // The end of the waypoint is searched from the last character of "</sym>".
  std::size_t end_from = symbol_end == NOT_FOUND
                             ? PAST_WAYPOINT_START
                             : symbol_end + SYMBOL_END.text.size() - 1;
  std::size_t end = find_waypoint_end(block, search, end_from);
  edit.closed = end != NOT_FOUND;
  if (symbol == NOT_FOUND || symbol_end == NOT_FOUND || end == NOT_FOUND) {
    return edit;
  }
  std::size_t text_start = symbol + SYMBOL_START.text.size();
  edit.text = translate_symbol(
      trim_blanks(block.substr(text_start, symbol_end - text_start)), table,
      index);
  // The waypoint's own name counts: a "<name>" behind its "</wpt>" belongs
  // to a later element.
  std::size_t name = block.substr(0, end).find(NAME_START);
  if (name != NOT_FOUND) {
    edit.insert_at = name + NAME_START.size();
    edit.closing = NAME_SEPARATOR;
    return edit;
  }
  edit.insert_at = end;
  edit.opening = NEW_NAME_START;
  edit.closing = NEW_NAME_END;
  return edit;
}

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
  pending.start_next = 1;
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

// Steps in the Outside state on lines without "<wpt" write each line as it
// is; the reader's held lines up to the first "<wpt" are copied in one go.
static void copy_outside_lines(TextReader &input, TextWriter &output) {
  std::string_view lines = held_lines(input);
  if (lines.empty()) {
    return;
  }
  std::size_t count = lines.size();
  std::size_t start = find_waypoint_start(lines, 0);
  if (start != NOT_FOUND) {
    // The line that holds the "<wpt" is left for its own step.
    std::size_t line_end = lines.rfind('\n', start);
    count = line_end == NOT_FOUND ? 0 : line_end + 1;
  }
  write_held_lines(output, lines.substr(0, count));
  skip_held_lines(input, count);
}

// Returns the position of the first waypoint start, "</wpt>", "<sym>" or
// "</sym>" in `text`.
static std::size_t find_step_tag(std::string_view text) {
  for (std::size_t at = text.find('<'); at != NOT_FOUND;
       at = text.find('<', at + 1)) {
    std::string_view tail = text.substr(at, WAYPOINT_END.text.size());
    if ((tail.substr(0, WAYPOINT_START.text.size()) == WAYPOINT_START.text &&
         starts_waypoint(text, at)) ||
        tail.substr(0, SYMBOL_START.text.size()) == SYMBOL_START.text ||
        tail == WAYPOINT_END.text || tail == SYMBOL_END.text) {
      return at;
    }
  }
  return NOT_FOUND;
}

// Once the block holds no further "<wpt", a line of an open waypoint without
// "<wpt", "</wpt>", "<sym>" or "</sym>" can neither cut the block nor change
// what its searches find, so its step only appends it: the reader's held
// lines up to the first such tag are appended in one go.
static void gather_inner_lines(TextReader &input, PendingBlock &pending) {
  std::string_view lines = held_lines(input);
  if (lines.empty() || !pending.searched_through) {
    return;
  }
  std::size_t count = lines.size();
  std::size_t tag = find_step_tag(lines);
  if (tag != NOT_FOUND) {
    std::size_t line_end = lines.rfind('\n', tag);
    count = line_end == NOT_FOUND ? 0 : line_end + 1;
  }
  if (count == 0) {
    return;
  }
  compact_block(pending);
  append_held_lines(pending.text, lines.substr(0, count));
  skip_held_lines(input, count);
}

// The rest of a step on an open waypoint: cut the block at a further "<wpt",
// edit it, and write it when it is closed or cut. Once the input has ended,
// the block is written in any case.
static void settle_block(PendingBlock &pending, TextWriter &output,
                         const TranslationTable &table,
                         const SymbolIndex &index, bool input_ended) {
  std::string_view block = block_text(pending);
  std::size_t cut = find_waypoint_start(block, pending.start_next);
  std::string_view waypoint = block.substr(0, cut);
  WaypointEdit edit = edit_waypoint(waypoint, pending.search, table, index);
  if (cut == NOT_FOUND && !edit.closed && !input_ended) {
    pending.start_next = std::max<std::size_t>(
        1, last_start(block.size(), WAYPOINT_START.text.size()));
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
  pending.start_next = 1;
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
