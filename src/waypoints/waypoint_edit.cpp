// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#include "waypoints/waypoint_edit.h"

#include "text/line_rules.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

static constexpr std::string_view WAYPOINT_START = "<wpt";
static constexpr std::string_view WAYPOINT_END = "</wpt>";
static constexpr std::string_view SYMBOL_START = "<sym>";
static constexpr std::string_view SYMBOL_END = "</sym>";
static constexpr std::string_view NAME_START = "<name>";
static constexpr std::string_view NAME_SEPARATOR = " / ";
static constexpr std::string_view NEW_NAME_START = "\n<name>";
static constexpr std::string_view NEW_NAME_END = "</name>";
static constexpr std::string_view BLANKS = " \t";

// The bytes that may follow "<wpt" where it is a whole tag name.
static constexpr std::string_view WAYPOINT_NAME_ENDS = " \t\r\n>/";

// The tags of a waypoint, as found at a "<".
enum class TagKind {
  NONE,      // no tag of a waypoint
  UNDECIDED, // a tag's start that the text ends in
  WAYPOINT_OPENING,
  WAYPOINT_CLOSING,
  SYMBOL_OPENING,
  SYMBOL_CLOSING,
  NAME_OPENING
};

// A tag found, and where.
struct FoundTag {
  std::size_t at;
  TagKind kind;
};

// Tells whether `text` at `at` begins with `tag`: yes, no, or undecided
// when `text` ends in a start of it.
static TagKind match_tag(std::string_view text, std::size_t at,
                         std::string_view tag, TagKind kind) {
  std::string_view rest = text.substr(at, tag.size());
  if (rest.size() < tag.size()) {
    return tag.substr(0, rest.size()) == rest ? TagKind::UNDECIDED
                                              : TagKind::NONE;
  }
  return rest == tag ? kind : TagKind::NONE;
}

// Tells whether `c`, the byte behind "<wpt", makes it a whole tag name.
static bool ends_waypoint_name(char c) {
  return WAYPOINT_NAME_ENDS.find(c) != NOT_FOUND;
}

// Returns the kind of tag that the "<" at `at` of `text` begins, where the
// text ends within eight bytes of it.
static TagKind tag_near_end(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) {
    return TagKind::UNDECIDED;
  }
  TagKind kind = TagKind::NONE;
  switch (text[at + 1]) {
  case 'w':
    kind = match_tag(text, at, WAYPOINT_START, TagKind::WAYPOINT_OPENING);
    if (kind == TagKind::WAYPOINT_OPENING && at + 4 < text.size() &&
        !ends_waypoint_name(text[at + 4])) {
      kind = TagKind::NONE;
    }
    return kind;
  case 's':
    return match_tag(text, at, SYMBOL_START, TagKind::SYMBOL_OPENING);
  case 'n':
    return match_tag(text, at, NAME_START, TagKind::NAME_OPENING);
  case '/':
    kind = match_tag(text, at, WAYPOINT_END, TagKind::WAYPOINT_CLOSING);
    return kind != TagKind::NONE
               ? kind
               : match_tag(text, at, SYMBOL_END, TagKind::SYMBOL_CLOSING);
  default:
    return TagKind::NONE;
  }
}

// Returns the kind of tag that the "<" at `at` of `text` begins. "<wpt" is a
// waypoint start only as a whole tag name: a blank, a tab, a line end, ">"
// or "/" follows it, or the text ends right after it; "<wptx1:" and the
// like are ordinary text.
static inline TagKind tag_at(std::string_view text, std::size_t at) {
  // The longest tag and the byte behind "<wpt" fit in eight bytes.
  if (text.size() - at < 8) {
    return tag_near_end(text, at);
  }
  const char *tag = text.data() + at;
  switch (tag[1]) {
  case 'w':
    return std::memcmp(tag, "<wpt", 4) == 0 && ends_waypoint_name(tag[4])
               ? TagKind::WAYPOINT_OPENING
               : TagKind::NONE;
  case 's':
    return std::memcmp(tag, "<sym>", 5) == 0 ? TagKind::SYMBOL_OPENING
                                             : TagKind::NONE;
  case 'n':
    return std::memcmp(tag, "<name>", 6) == 0 ? TagKind::NAME_OPENING
                                              : TagKind::NONE;
  case '/':
    if (std::memcmp(tag, "</wpt>", 6) == 0) {
      return TagKind::WAYPOINT_CLOSING;
    }
    return std::memcmp(tag, "</sym>", 6) == 0 ? TagKind::SYMBOL_CLOSING
                                              : TagKind::NONE;
  default:
    return TagKind::NONE;
  }
}

// Tells whether the "<" at `at` of `text` may begin a tag of a waypoint,
// by the one or two bytes behind it.
static bool may_begin_tag(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size()) {
    return true;
  }
  char next = text[at + 1];
  char after = text[at + 2];
  return next == 'w' || next == 's' || next == 'n' ||
         (next == '/' && (after == 'w' || after == 's'));
}

// Returns the first "<" at or after `from` in `text` that may_begin_tag,
// or the end of `text`.
static std::size_t find_tag_candidate(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
  // Sixteen places at a time, as may_begin_tag tells them: GPX text holds a
  // "<" every dozen bytes or so, most of them no tag of a waypoint.
  const char *data = text.data();
  for (; from + 18 <= text.size(); from += 16) {
    auto bytes_at = [&](std::size_t offset) {
      return _mm_loadu_si128(
          reinterpret_cast<const __m128i *>(data + from + offset));
    };
    auto equal = [](__m128i bytes, char c) {
      return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
    };
    __m128i next = bytes_at(1);
    __m128i after = bytes_at(2);
    __m128i named = _mm_or_si128(
        _mm_or_si128(equal(next, 'w'), equal(next, 's')), equal(next, 'n'));
    __m128i closing = _mm_and_si128(
        equal(next, '/'), _mm_or_si128(equal(after, 'w'), equal(after, 's')));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(equal(bytes_at(0), '<'), _mm_or_si128(named, closing))));
    if (found != 0) {
      return from + static_cast<std::size_t>(__builtin_ctz(found));
    }
  }
#endif
  for (; from < text.size(); ++from) {
    if (text[from] == '<' && may_begin_tag(text, from)) {
      return from;
    }
  }
  return text.size();
}

// Returns the first tag of a waypoint at or after `from` in `text`; at npos
// when there is none. A start of a tag that the text ends in is returned as
// undecided.
static FoundTag find_next_tag(std::string_view text, std::size_t from) {
  for (std::size_t at = find_tag_candidate(text, from); at < text.size();
       at = find_tag_candidate(text, at + 1)) {
    TagKind kind = tag_at(text, at);
    if (kind != TagKind::NONE) {
      return FoundTag{at, kind};
    }
  }
  return FoundTag{NOT_FOUND, TagKind::NONE};
}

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

std::size_t find_waypoint_start(std::string_view text, std::size_t from) {
  // Lines outside waypoints hold many a "<" but few a "w", which a search
  // through memchr finds fast.
  for (std::size_t w = text.find('w', from + 1); w != NOT_FOUND;
       w = text.find('w', w + 1)) {
    if (text[w - 1] == '<' &&
        tag_at(text, w - 1) == TagKind::WAYPOINT_OPENING) {
      return w - 1;
    }
  }
  return NOT_FOUND;
}

// Keeps `at` in `first` unless a position is kept there already.
static void keep_first(std::size_t &first, std::size_t at) {
  if (first == NOT_FOUND) {
    first = at;
  }
}

// Takes the tag `tag` of the block into its search: the first of each kind,
// and the first "</sym>" and "</wpt>" behind those that the edit searches
// from.
static void take_tag(WaypointSearch &search, const FoundTag &tag) {
  switch (tag.kind) {
  case TagKind::SYMBOL_OPENING:
    keep_first(search.symbol_start, tag.at);
    break;
  case TagKind::SYMBOL_CLOSING:
    keep_first(search.symbol_end_anywhere, tag.at);
    if (search.symbol_start != NOT_FOUND &&
        tag.at >= search.symbol_start + SYMBOL_START.size()) {
      keep_first(search.symbol_end, tag.at);
    }
    break;
  case TagKind::WAYPOINT_CLOSING:
    keep_first(search.end_anywhere, tag.at);
    // "</wpt>" is searched from the last character of "</sym>".
    if (search.symbol_end_anywhere != NOT_FOUND &&
        tag.at >= search.symbol_end_anywhere + SYMBOL_END.size() - 1) {
      keep_first(search.end_after_any_symbol_end, tag.at);
    }
    if (search.symbol_end != NOT_FOUND &&
        tag.at >= search.symbol_end + SYMBOL_END.size() - 1) {
      keep_first(search.end_after_symbol_end, tag.at);
    }
    break;
  case TagKind::NAME_OPENING:
    keep_first(search.name_start, tag.at);
    break;
  default:
    break;
  }
}

// Scans `block` from where the search stopped to its end, or to a further
// waypoint start, which ends the block. A tag's start that the block ends
// in is left for the next scan, when the block has grown.
static void scan_block(std::string_view block, WaypointSearch &search) {
  while (search.further_start == NOT_FOUND) {
    FoundTag tag = find_next_tag(block, search.scanned);
    if (tag.at == NOT_FOUND) {
      search.scanned = block.size();
      return;
    }
    if (tag.kind == TagKind::UNDECIDED) {
      search.scanned = tag.at;
      return;
    }
    search.scanned = tag.at + 1;
    if (tag.kind == TagKind::WAYPOINT_OPENING) {
      search.further_start = tag.at;
      return;
    }
    take_tag(search, tag);
  }
}

std::size_t find_further_start(std::string_view block, WaypointSearch &search) {
  scan_block(block, search);
  return search.further_start;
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

std::size_t find_step_tag(std::string_view text, WaypointSearch &search) {
  while (search.further_start == NOT_FOUND) {
    FoundTag tag = find_next_tag(text, search.scanned);
    if (tag.at == NOT_FOUND || tag.kind == TagKind::UNDECIDED) {
      return NOT_FOUND;
    }
    if (tag.kind != TagKind::NAME_OPENING) {
      return tag.at;
    }
    take_tag(search, tag);
    search.scanned = tag.at + 1;
  }
  return search.further_start;
}

WaypointEdit edit_waypoint(std::string_view block, WaypointSearch &search,
                           const TranslationTable &table,
                           const SymbolIndex &index) {
  WaypointEdit edit;
  scan_block(block, search);
  std::size_t symbol = search.symbol_start;
  // Without a "<sym>" the first "</sym>" past the opening "<wpt" counts;
  // without a "</sym>" the first "</wpt>".
  std::size_t symbol_end =
      symbol == NOT_FOUND ? search.symbol_end_anywhere : search.symbol_end;
  std::size_t end = symbol_end == NOT_FOUND ? search.end_anywhere
                    : symbol == NOT_FOUND   ? search.end_after_any_symbol_end
                                            : search.end_after_symbol_end;
  edit.closed = end != NOT_FOUND;
  if (symbol == NOT_FOUND || symbol_end == NOT_FOUND || end == NOT_FOUND) {
    return edit;
  }
  std::size_t text_start = symbol + SYMBOL_START.size();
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
  std::size_t name = search.name_start;
  if (name != NOT_FOUND && name < end) {
    edit.insert_at = name + NAME_START.size();
    edit.closing = NAME_SEPARATOR;
    return edit;
  }
  edit.insert_at = end;
  edit.opening = NEW_NAME_START;
  edit.closing = NEW_NAME_END;
  return edit;
}
