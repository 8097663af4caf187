// The tags of a waypoint, found in text where a "<" may begin one.
#include "waypoints/waypoint_tags.h"

#include "text/bytes.h"
#include "text/vector_code.h"

#include <cstdint>
#include <cstring>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// The bytes that may follow "<wpt" where it is a whole tag name.
static constexpr std::string_view WAYPOINT_NAME_ENDS = " \t\r\n>/";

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

// Tells whether `c`, the byte behind "<wpt", makes it a whole tag name.
static bool ends_waypoint_name(char c) {
  return WAYPOINT_NAME_ENDS.find(c) != NOT_FOUND;
}

// Returns the kind of tag that the "<" at `at` of `text` begins. "<wpt" is a
// waypoint start only as a whole tag name: a blank, a tab, a line end, ">"
// or "/" follows it, or the text ends right after it; "<wptx1:" and the
// like are ordinary text.
static inline TagKind tag_at(std::string_view text, std::size_t at) {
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
// The places among the sixty-four bytes at `at` that hold a "<", as bits.
static inline std::uint64_t places_of_tag_starts(const char *at) {
  __m128i lt = _mm_set1_epi8('<');
  auto places = [&](int lane) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * lane));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lt))));
  };
  return places(0) | places(1) << 16 | places(2) << 32 | places(3) << 48;
}
#endif

// The size of a window, in which the "<"s are found at once.
static constexpr std::size_t WINDOW = 64;

// Fills the cursor's next window: sixty-four places where the text has them,
// else the places that are left, each looked at alone.
static void fill_window(TagCursor &cursor) {
  const char *data = cursor.text.data();
  std::size_t size = cursor.text.size();
  std::size_t from = cursor.next;
  cursor.window = from;
  cursor.places = 0;
#if defined(TARNWICK_SSE2)
  if (from + WINDOW <= size) {
    cursor.places = places_of_tag_starts(data + from);
    cursor.next = from + WINDOW;
    return;
  }
#endif
  std::size_t end = size - from < WINDOW ? size : from + WINDOW;
  for (std::size_t at = from; at < end; ++at) {
    if (data[at] == '<') {
      cursor.places |= std::uint64_t{1} << (at - from);
    }
  }
  cursor.next = end;
}

void start_tags(TagCursor &cursor, std::string_view text, std::size_t from) {
  cursor.text = text;
  cursor.next = from;
  cursor.places = 0;
  cursor.window = from;
}

FoundTag next_tag(TagCursor &cursor) {
  for (;;) {
    while (cursor.places == 0) {
      if (cursor.next >= cursor.text.size()) {
        return FoundTag{NOT_FOUND, TagKind::NONE};
      }
      fill_window(cursor);
    }
    std::size_t at = cursor.window +
                     static_cast<std::size_t>(__builtin_ctzll(cursor.places));
    cursor.places &= cursor.places - 1;
    TagKind kind = tag_at(cursor.text, at);
    if (kind != TagKind::NONE) {
      return FoundTag{at, kind};
    }
  }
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
