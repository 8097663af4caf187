// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#include "waypoints/waypoint_edit.h"

#include "text/line_rules.h"

#include <algorithm>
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

// Tells whether the "<wpt" at `at` of `text` is a whole tag name.
static bool starts_waypoint(std::string_view text, std::size_t at) {
  std::size_t next = at + WAYPOINT_START.text.size();
  return next == text.size() ||
         WAYPOINT_NAME_ENDS.find(text[next]) != NOT_FOUND;
}

std::size_t find_waypoint_start(std::string_view text, std::size_t from) {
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

std::size_t find_further_start(std::string_view block, WaypointSearch &search) {
  TagSearch &further = search.further_start;
  if (further.found == NOT_FOUND) {
    further.found = find_waypoint_start(block, further.next);
    further.next = std::max(
        further.next, last_start(block.size(), WAYPOINT_START.text.size()));
  }
  return further.found;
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

std::size_t find_waypoint_tag(std::string_view text) {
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
  std::string_view symbol_text =
      trim_blanks(block.substr(text_start, symbol_end - text_start));
  // A symbol element over several lines is looked up as its lines join up.
  std::string joined;
  std::string_view key = symbol_text;
  if (symbol_text.find('\r') != NOT_FOUND) {
    joined = without_line_end_crs(symbol_text);
    key = joined;
  }
  edit.text = translate_symbol(key, table, index);
  // Without a translation the symbol text itself is added, as the file has
  // it.
  if (edit.text.data() == key.data()) {
    edit.text = symbol_text;
  }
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
