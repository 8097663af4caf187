// The tags of a waypoint, found in text where a "<" may begin one.
#pragma once
#include <cstddef>
#include <cstdint>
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
  std::size_t window = 0;   // the first place of the window of `places`
  std::uint64_t places = 0; // the "<"s of the window not yet passed, as bits
  std::size_t next = 0;     // where the next window begins
};

// Starts `cursor` on the tags of `text` at or after `from`.
void start_tags(TagCursor &cursor, std::string_view text, std::size_t from);

// Returns the cursor's next tag, as find_next_tag finds it.
FoundTag next_tag(TagCursor &cursor);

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
