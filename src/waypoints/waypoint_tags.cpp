// The tags of a waypoint, found in text where a "<" may begin one.
#include "waypoints/waypoint_tags.h"

#include "text/bytes.h"
#include "text/vector_code.h"

#include <cstdint>
#include <cstring>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// Tells whether `text` at `at` begins with `tag`: yes, no, or undecided
// when `text` ends in a start of it.
static inline TagKind match_tag(std::string_view text, std::size_t at,
                                std::string_view tag, TagKind kind) {
  std::size_t left = text.size() - at;
  if (left >= tag.size()) {
    return std::memcmp(text.data() + at, tag.data(), tag.size()) == 0
               ? kind
               : TagKind::NONE;
  }
  return std::memcmp(text.data() + at, tag.data(), left) == 0
             ? TagKind::UNDECIDED
             : TagKind::NONE;
}

TagKind tag_at_end(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) {
    return TagKind::UNDECIDED;
  }
  TagKind kind = TagKind::NONE;
  switch (text[at + 1]) {
  case 'w':
    kind = match_tag(text, at, WAYPOINT_START_TAG, TagKind::WAYPOINT_START);
    if (kind == TagKind::WAYPOINT_START && at + 4 < text.size() &&
        !ends_waypoint_name(text[at + 4])) {
      kind = TagKind::NONE;
    }
    return kind;
  case 's':
    return match_tag(text, at, SYMBOL_START_TAG, TagKind::SYMBOL_START);
  case 'n':
    return match_tag(text, at, NAME_START_TAG, TagKind::NAME_START);
  case '/':
    kind = match_tag(text, at, WAYPOINT_END_TAG, TagKind::WAYPOINT_END);
    return kind != TagKind::NONE
               ? kind
               : match_tag(text, at, SYMBOL_END_TAG, TagKind::SYMBOL_END);
  default:
    return TagKind::NONE;
  }
}

#if defined(TARNWICK_SSE2)
// The places among the sixty-four bytes at `at` that hold `byte`, as bits;
// with LINE_ENDS, those that hold an LF go to `line_ends`.
template <bool LINE_ENDS>
static inline std::uint64_t places_of_bytes(const char *at, char byte,
                                            std::uint64_t &line_ends) {
  __m128i wanted = _mm_set1_epi8(byte);
  __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t places = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const char *bytes = at + 16 * lane;
    places |= std::uint64_t{places_of_byte(bytes, wanted)} << (16 * lane);
    if (LINE_ENDS) {
      line_ends |= std::uint64_t{places_of_byte(bytes, lf)} << (16 * lane);
    }
  }
  return places;
}
#endif

// The size of a window, in which the "<"s are found at once.
static constexpr std::size_t WINDOW = 64;

void fill_window(TagCursor &cursor) {
  const char *data = cursor.text.data();
  std::size_t size = cursor.text.size();
  std::size_t from = cursor.next;
  cursor.window = from;
  cursor.places = 0;
#if defined(TARNWICK_SSE2)
  if (from + WINDOW <= size) {
    // Once an LF is seen, the windows after need no look for one.
    std::uint64_t line_ends = 0;
    if (cursor.line_end_seen) {
      cursor.places = places_of_bytes<false>(data + from, '<', line_ends);
    } else {
      cursor.places = places_of_bytes<true>(data + from, '<', line_ends);
      cursor.line_end_seen = line_ends != 0;
    }
    cursor.next = from + WINDOW;
    return;
  }
#endif
  std::size_t end = size - from < WINDOW ? size : from + WINDOW;
  for (std::size_t at = from; at < end; ++at) {
    if (data[at] == '<') {
      cursor.places |= std::uint64_t{1} << (at - from);
    }
    cursor.line_end_seen = cursor.line_end_seen || data[at] == '\n';
  }
  cursor.next = end;
}

FoundTag find_next_tag(std::string_view text, std::size_t from) {
  TagCursor cursor;
  start_tags(cursor, text, from);
  return next_tag(cursor);
}

// Returns the first "w" at or after `from` in `text`; npos when there is
// none.
static std::size_t find_w(std::string_view text, std::size_t from) {
  if (from >= text.size()) {
    return NOT_FOUND;
  }
  std::size_t w = from + find_byte(text.data() + from, text.size() - from, 'w');
  return w < text.size() ? w : NOT_FOUND;
}

std::size_t find_waypoint_start(std::string_view text, std::size_t from) {
  // Lines outside waypoints hold many a "<" but few a "w", which a search
  // for one byte finds fast.
  for (std::size_t w = find_w(text, from + 1); w != NOT_FOUND;
       w = find_w(text, w + 1)) {
    if (text[w - 1] == '<' && tag_at(text, w - 1) == TagKind::WAYPOINT_START) {
      return w - 1;
    }
  }
  return NOT_FOUND;
}
