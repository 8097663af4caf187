// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#include "waypoints/waypoint_edit.h"

#include "text/bytes.h"
#include "text/line_rules.h"
#include "waypoints/waypoint_tags.h"

#include <cstring>
#include <string>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

static constexpr std::string_view NAME_SEPARATOR = " / ";
static constexpr std::string_view NEW_NAME_START = "\n<name>";
static constexpr std::string_view NEW_NAME_END = "</name>";
static constexpr std::string_view PICTURE_START = "image/";
static constexpr std::string_view PICTURE_ENCODING = ";base64,";

// Keeps `at` in `first` unless a position is kept there already.
static void keep_first(std::size_t &first, std::size_t at) {
  if (first == NOT_FOUND) {
    first = at;
  }
}

void take_found_tag(WaypointSearch &search, const FoundTag &tag) {
  switch (tag.kind) {
  case TagKind::SYMBOL_START:
    keep_first(search.symbol_start, tag.at);
    break;
  case TagKind::SYMBOL_END:
    keep_first(search.symbol_end_anywhere, tag.at);
    if (search.symbol_start != NOT_FOUND &&
        tag.at >= search.symbol_start + SYMBOL_START_TAG.size()) {
      keep_first(search.symbol_end, tag.at);
    }
    break;
  case TagKind::WAYPOINT_END:
    keep_first(search.end_anywhere, tag.at);
    // "</wpt>" is searched from the last character of "</sym>".
    if (search.symbol_end_anywhere != NOT_FOUND &&
        tag.at >= search.symbol_end_anywhere + SYMBOL_END_TAG.size() - 1) {
      keep_first(search.end_after_any_symbol_end, tag.at);
    }
    if (search.symbol_end != NOT_FOUND &&
        tag.at >= search.symbol_end + SYMBOL_END_TAG.size() - 1) {
      keep_first(search.end_after_symbol_end, tag.at);
    }
    break;
  case TagKind::NAME_START:
    keep_first(search.name_start, tag.at);
    break;
  default:
    break;
  }
}

// Returns the "</sym>" that ends the symbol element: the first one behind
// "<sym>", or without a "<sym>" the first one past the opening "<wpt".
static std::size_t symbol_end_of(const WaypointSearch &search) {
  return search.symbol_start == NOT_FOUND ? search.symbol_end_anywhere
                                          : search.symbol_end;
}

// Returns the "</wpt>" that closes the waypoint: the first one behind the
// symbol element's end, or without a "</sym>" the first one past the opening
// "<wpt".
static std::size_t waypoint_end(const WaypointSearch &search) {
  if (symbol_end_of(search) == NOT_FOUND) {
    return search.end_anywhere;
  }
  return search.symbol_start == NOT_FOUND ? search.end_after_any_symbol_end
                                          : search.end_after_symbol_end;
}

bool is_closed(const WaypointSearch &search) {
  return waypoint_end(search) != NOT_FOUND;
}

bool is_complete(const WaypointSearch &search) {
  return search.symbol_start != NOT_FOUND && search.symbol_end != NOT_FOUND &&
         search.end_after_symbol_end != NOT_FOUND;
}

ScanStop scan_waypoint(std::string_view block, WaypointSearch &search,
                       std::size_t to, bool text_ends, std::size_t &at,
                       bool &line_ends) {
  bool closed = is_closed(search);
  TagCursor cursor;
  start_tags(cursor, block, search.scanned);
  for (;;) {
    FoundTag tag = next_tag(cursor);
    // The windows passed reach the tag or beyond it: an LF beyond it counts
    // too.
    line_ends = cursor.line_end_seen;
    if (tag.at == NOT_FOUND || tag.at >= to) {
      search.scanned = to;
      at = to;
      return ScanStop::END;
    }
    bool ends_block = tag.kind == TagKind::UNDECIDED ||
                      (tag.kind == TagKind::WAYPOINT_START &&
                       tag.at + WAYPOINT_START_TAG.size() == block.size());
    if (ends_block && !text_ends) {
      search.scanned = tag.at;
      at = tag.at;
      return ScanStop::END;
    }
    if (tag.kind == TagKind::UNDECIDED) {
      search.scanned = to;
      at = to;
      return ScanStop::END;
    }
    search.scanned = tag.at + 1;
    at = tag.at;
    if (tag.kind == TagKind::WAYPOINT_START) {
      search.further_start = tag.at;
      return ScanStop::FURTHER_START;
    }
    take_found_tag(search, tag);
    if (tag.kind == TagKind::NAME_START) {
      continue;
    }
    if (is_complete(search)) {
      if (cursor.places != 0) {
        search.next_tag = cursor.window + static_cast<std::size_t>(
                                              __builtin_ctzll(cursor.places));
      }
      return ScanStop::COMPLETE;
    }
    if (is_closed(search) != closed) {
      return ScanStop::CLOSED_CHANGED;
    }
  }
}

// Tells whether `element_text`, the text of a symbol element, holds a "<",
// and whether it holds a CR, in `holds_cr`. A symbol is short, so its bytes
// are looked at one at a time, without a branch for each, and a long one,
// as a picture is, sixteen at a time.
static bool holds_markup(std::string_view element_text, bool &holds_cr) {
  const char *data = element_text.data();
  std::size_t size = element_text.size();
  if (size >= 16) {
    holds_cr = find_byte(data, size, '\r') < size;
    return find_byte(data, size, '<') < size;
  }
  unsigned markup = 0;
  unsigned cr = 0;
  for (std::size_t at = 0; at < size; ++at) {
    markup |= data[at] == '<';
    cr |= data[at] == '\r';
  }
  holds_cr = cr != 0;
  return markup != 0;
}

static bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Removes the blanks and tabs at both ends of `text`. A symbol has few or
// none, so they are looked at one at a time.
static std::string_view trim_blanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && is_blank(text[first])) {
    ++first;
  }
  while (end > first && is_blank(text[end - 1])) {
    --end;
  }
  return text.substr(first, end - first);
}

// Tells whether `symbol_text` is an embedded picture, as a phone app writes
// a waypoint's own icon into its symbol element: the media type of an image,
// then ";base64," and the picture in Base64, "image/png;base64,iVBORw0KGgo".
static bool is_embedded_picture(std::string_view symbol_text) {
  // Most symbols fail at the first byte.
  return symbol_text.size() > PICTURE_START.size() &&
         symbol_text[0] == PICTURE_START[0] &&
         std::memcmp(symbol_text.data(), PICTURE_START.data(),
                     PICTURE_START.size()) == 0 &&
         symbol_text.find(PICTURE_ENCODING) != std::string_view::npos;
}

WaypointEdit edit_of_scanned(std::string_view block,
                             const WaypointSearch &search,
                             const TranslationTable &table,
                             const SymbolIndex &index) {
  WaypointEdit edit;
  std::size_t symbol = search.symbol_start;
  std::size_t symbol_end = symbol_end_of(search);
  std::size_t end = waypoint_end(search);
  edit.closed = end != NOT_FOUND;
  if (symbol == NOT_FOUND || symbol_end == NOT_FOUND || end == NOT_FOUND) {
    return edit;
  }
  std::size_t text_start = symbol + SYMBOL_START_TAG.size();
  std::string_view element_text =
      block.substr(text_start, symbol_end - text_start);
  bool holds_cr = false;
  // Markup in the symbol element, such as "<empty />" or a CDATA section,
  // is no symbol text: the waypoint stays as it is.
  if (holds_markup(element_text, holds_cr)) {
    return edit;
  }
  std::string_view symbol_text = trim_blanks(element_text);
  // An embedded picture is no symbol name: put in front of the name, its
  // thousands of characters would be all that a device shows. The waypoint
  // stays as it is. A symbol that merely begins with "image/" is looked up.
  if (is_embedded_picture(symbol_text)) {
    return edit;
  }
  // A symbol element over several lines is looked up as its lines join up.
  std::string joined;
  std::string_view key = symbol_text;
  if (holds_cr) {
    joined = without_line_end_crs(symbol_text);
    key = joined;
  }
  // Without a translation the symbol text itself is added, as the file has
  // it.
  edit.text = find_translation(index, table, key).value_or(symbol_text);
  // The waypoint's own name counts: a "<name>" behind its "</wpt>" belongs
  // to a later element.
  std::size_t name = search.name_start;
  if (name != NOT_FOUND && name < end) {
    edit.insert_at = name + NAME_START_TAG.size();
    edit.after = NAME_SEPARATOR;
    return edit;
  }
  edit.insert_at = end;
  edit.before = NEW_NAME_START;
  edit.after = NEW_NAME_END;
  return edit;
}
