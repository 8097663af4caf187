// The tags of a waypoint, found in text where a "<" may begin one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The tags of a waypoint that the rewriter looks for, literally.
constexpr std::string_view WAYPOINT_START_TAG = "<wpt";
constexpr std::string_view WAYPOINT_END_TAG = "</wpt>";
constexpr std::string_view SYMBOL_START_TAG = "<sym>";
constexpr std::string_view SYMBOL_END_TAG = "</sym>";
constexpr std::string_view NAME_START_TAG = "<name>";

// The tags of a waypoint, as found at a "<": one kind for each tag above,
// named as it is.
enum class TagKind {
  NONE,      // no tag of a waypoint
  UNDECIDED, // a tag's start that the text ends in
  WAYPOINT_START,
  WAYPOINT_END,
  SYMBOL_START,
  SYMBOL_END,
  NAME_START
};

// A tag found, and where.
struct FoundTag {
  std::size_t at;
  TagKind kind;
};

// A walk over the tags of a waypoint in a text, one after the other, that
// looks at each byte once: the "<"s of a window of the text are found at
// once and passed one by one.
struct TagCursor {
  std::string_view text;
  std::size_t window = 0;     // the first place of the window of `places`
  std::uint64_t places = 0;   // the "<"s of the window not yet passed, as bits
  std::size_t next = 0;       // where the next window begins
  bool line_end_seen = false; // a window filled so far holds an LF
};

// Starts `cursor` on the tags of `text` at or after `from`.
inline void start_tags(TagCursor &cursor, std::string_view text,
                       std::size_t from) {
  cursor.text = text;
  cursor.next = from;
  cursor.places = 0;
  cursor.window = from;
  cursor.line_end_seen = false;
}

// Fills the cursor's next window: the "<"s of the sixty-four places from
// where the last one ended, or of the places that are left.
void fill_window(TagCursor &cursor);

// Tells whether `c`, the byte behind "<wpt", makes it a whole tag name: a
// blank, a tab, a CR, an LF, ">" or "/".
inline bool ends_waypoint_name(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' ||
         c == '/';
}

// A tag's bytes in a word of eight, as they stand in memory, and the mask of
// those bytes, so that eight bytes of text are compared with it at once.
struct TagWord {
  std::uint64_t bytes = 0;
  std::uint64_t mask = 0;
};

inline TagWord tag_word(std::string_view tag) {
  TagWord word;
  std::memcpy(&word.bytes, tag.data(), tag.size());
  std::memset(&word.mask, 0xFF, tag.size());
  return word;
}

inline const TagWord WAYPOINT_START_WORD = tag_word(WAYPOINT_START_TAG);
inline const TagWord WAYPOINT_END_WORD = tag_word(WAYPOINT_END_TAG);
inline const TagWord SYMBOL_START_WORD = tag_word(SYMBOL_START_TAG);
inline const TagWord SYMBOL_END_WORD = tag_word(SYMBOL_END_TAG);
inline const TagWord NAME_START_WORD = tag_word(NAME_START_TAG);

inline bool is_word(std::uint64_t text, const TagWord &tag) {
  return (text & tag.mask) == tag.bytes;
}

// Returns the kind of tag that the "<" at `at` of `text` begins, where eight
// bytes or more are left from it.
inline TagKind tag_at_in_word(std::string_view text, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  switch (text[at + 1]) {
  case 'w':
    return is_word(word, WAYPOINT_START_WORD) &&
                   ends_waypoint_name(text[at + WAYPOINT_START_TAG.size()])
               ? TagKind::WAYPOINT_START
               : TagKind::NONE;
  case 's':
    return is_word(word, SYMBOL_START_WORD) ? TagKind::SYMBOL_START
                                            : TagKind::NONE;
  case 'n':
    return is_word(word, NAME_START_WORD) ? TagKind::NAME_START : TagKind::NONE;
  case '/':
    if (is_word(word, WAYPOINT_END_WORD)) {
      return TagKind::WAYPOINT_END;
    }
    return is_word(word, SYMBOL_END_WORD) ? TagKind::SYMBOL_END : TagKind::NONE;
  default:
    return TagKind::NONE;
  }
}

// Returns the kind of tag that the "<" at `at` of `text` begins where fewer
// than eight bytes are left from it.
TagKind tag_at_end(std::string_view text, std::size_t at);

// Returns the kind of tag that the "<" at `at` of `text` begins. "<wpt" is a
// waypoint start only as a whole tag name: a blank, a tab, a line end, ">"
// or "/" follows it, or the text ends right after it; "<wptx1:" and the
// like are ordinary text.
inline TagKind tag_at(std::string_view text, std::size_t at) {
  if (text.size() - at >= sizeof(std::uint64_t)) {
    return tag_at_in_word(text, at);
  }
  return tag_at_end(text, at);
}

// Returns the cursor's next tag, as find_next_tag finds it.
inline FoundTag next_tag(TagCursor &cursor) {
  for (;;) {
    while (cursor.places == 0) {
      if (cursor.next >= cursor.text.size()) {
        return FoundTag{std::string_view::npos, TagKind::NONE};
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

// Returns the first tag of a waypoint at or after `from` in `text`; at npos
// when there is none. A start of a tag that the text ends in is returned as
// undecided, but for a whole "<wpt", which is a waypoint start: callers pass
// text that ends at a line end or at the end of the input, where no byte of
// a longer tag name such as "<wptx1:" can follow it.
FoundTag find_next_tag(std::string_view text, std::size_t from);

// Returns the first waypoint start at or after `from` in `text`: a "<wpt"
// that a blank, a tab, a line end, ">" or "/" follows, or that ends the text
// (which ends at a line end or at the end of the input, as for
// find_next_tag). "<wptx1:" and the like are ordinary text. npos when there
// is none.
std::size_t find_waypoint_start(std::string_view text, std::size_t from);
