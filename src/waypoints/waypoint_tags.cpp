// The tags of a waypoint, found in text where a "<" may begin one.
#include "waypoints/waypoint_tags.h"

#include "text/bytes.h"
#include "text/vector_code.h"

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

#if defined(TARNWICK_SSE2)
// The places among the sixteen from `at` of `data` that may_begin_tag, as
// bits: a "<" and the one or two bytes behind it. It reads 18 bytes.
static inline unsigned tag_candidates_at(const char *data, std::size_t at) {
  auto bytes_at = [&](std::size_t offset) {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i *>(data + at + offset));
  };
  auto equal = [](__m128i bytes, char c) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
  };
  __m128i next = bytes_at(1);
  __m128i after = bytes_at(2);
  __m128i named = _mm_or_si128(_mm_or_si128(equal(next, 'w'), equal(next, 's')),
                               equal(next, 'n'));
  __m128i closing = _mm_and_si128(
      equal(next, '/'), _mm_or_si128(equal(after, 'w'), equal(after, 's')));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_and_si128(equal(bytes_at(0), '<'), _mm_or_si128(named, closing))));
}
#endif

// Returns the first "<" at or after `from` in `text` that may_begin_tag,
// or the end of `text`.
static std::size_t find_tag_candidate(std::string_view text, std::size_t from) {
#if defined(TARNWICK_SSE2)
  // Sixteen places at a time: GPX text holds a "<" every dozen bytes or so,
  // most of them no tag of a waypoint. Each place reads the two bytes behind
  // it, so the sixteen places at `from` need 18 bytes of text.
  const char *data = text.data();
  std::size_t size = text.size();
  if (size >= 18) {
    for (; from + 18 <= size; from += 16) {
      unsigned found = tag_candidates_at(data, from);
      if (found != 0) {
        return from + static_cast<std::size_t>(__builtin_ctz(found));
      }
    }
    // The places left before the last two are among the sixteen that end
    // there, some of which were searched already (fewer than sixteen).
    std::size_t last = size - 18;
    if (from < size - 2) {
      unsigned found =
          tag_candidates_at(data, last) & (0xFFFFu << (from - last));
      if (found != 0) {
        return last + static_cast<std::size_t>(__builtin_ctz(found));
      }
      from = size - 2;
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

FoundTag find_next_tag(std::string_view text, std::size_t from) {
  for (std::size_t at = find_tag_candidate(text, from); at < text.size();
       at = find_tag_candidate(text, at + 1)) {
    TagKind kind = tag_at(text, at);
    if (kind != TagKind::NONE) {
      return FoundTag{at, kind};
    }
  }
  return FoundTag{NOT_FOUND, TagKind::NONE};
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
