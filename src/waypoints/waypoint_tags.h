// The tags of a waypoint, found in text where a "<" may begin one.
#pragma once
#include <cstddef>
#include <string_view>

// The tags of a waypoint that the rewriter looks for, literally.
constexpr std::string_view WAYPOINT_START = "<wpt";
constexpr std::string_view WAYPOINT_END = "</wpt>";
constexpr std::string_view SYMBOL_START = "<sym>";
constexpr std::string_view SYMBOL_END = "</sym>";
constexpr std::string_view NAME_START = "<name>";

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

// Returns the first tag of a waypoint at or after `from` in `text`; at npos
// when there is none. A start of a tag that the text ends in is returned as
// undecided.
FoundTag find_next_tag(std::string_view text, std::size_t from);

// Returns the first waypoint start at or after `from` in `text`: a "<wpt"
// that a blank, a tab, a line end, ">" or "/" follows, or that ends the text.
// "<wptx1:" and the like are ordinary text. npos when there is none.
std::size_t find_waypoint_start(std::string_view text, std::size_t from);
