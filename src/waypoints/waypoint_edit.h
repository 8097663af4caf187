// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#pragma once
#include "translation/symbol_index.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_tags.h"

#include <cstddef>
#include <string_view>

// Where the search of one pending block for its tags stands between two
// steps. The block is scanned once, from its start to its end, and the
// first of each tag that the edit may need is kept; npos until found.
struct WaypointSearch {
  // Every tag that begins before `scanned` was seen; none can begin before
  // 4, just past the "<wpt" that begins the block.
  std::size_t scanned = 4;
  std::size_t further_start = std::string_view::npos;       // a waypoint start
  std::size_t symbol_start = std::string_view::npos;        // "<sym>"
  std::size_t symbol_end_anywhere = std::string_view::npos; // "</sym>"
  std::size_t symbol_end = std::string_view::npos;   // "</sym>" after "<sym>"
  std::size_t end_anywhere = std::string_view::npos; // "</wpt>"
  // "</wpt>" after symbol_end_anywhere, and after symbol_end.
  std::size_t end_after_any_symbol_end = std::string_view::npos;
  std::size_t end_after_symbol_end = std::string_view::npos;
  std::size_t name_start = std::string_view::npos; // "<name>"
  // Once the waypoint is complete: the first "<" behind its "</wpt>" where
  // the scan saw it already, else npos.
  std::size_t next_tag = std::string_view::npos;
};

// What `edit_of_scanned` found in a block: whether the waypoint is closed, and
// the text to insert at `insert_at` (npos when the block stays unchanged).
struct WaypointEdit {
  bool closed = false;
  std::size_t insert_at = std::string_view::npos;
  // The text inserted is `before`, `text` and `after`: "\n<name>", the text
  // and "</name>" for a new name element; the text and the separator " / "
  // in front of an old name.
  std::string_view before;
  std::string_view text; // the translation, or the symbol text itself
  std::string_view after;
};

// Takes `tag`, found in the block of `search` at or after where its search
// stopped, into the search: the first of each kind, and the first "</sym>"
// and "</wpt>" behind those that the edit searches from.
void take_found_tag(WaypointSearch &search, const FoundTag &tag);

// Tells whether the block of `search` holds the "</wpt>" that closes its
// waypoint: the first one behind the symbol element's end, or without a
// "</sym>" the first one past the opening "<wpt".
bool is_closed(const WaypointSearch &search);

// Tells whether the block of `search` holds "<sym>", the "</sym>" behind it
// and the "</wpt>" behind that: its edit is then complete, and no later
// byte changes it, nor that its waypoint is closed.
bool is_complete(const WaypointSearch &search);

// Why scan_waypoint stopped.
enum class ScanStop {
  COMPLETE,       // the tag at `at` completed the waypoint
  FURTHER_START,  // the waypoint start at `at` cuts the block
  CLOSED_CHANGED, // the tag at `at` closed the block, or opened it again,
                  // without completing it
  END             // the scan reached `at`: `to`, or the start of a tag that
                  // the text ends in while more may follow
};

// Takes the tags of `block` from where its search stopped up to `to` into
// the search, one after the other, and stops at the first of them that
// completes the waypoint, cuts the block or changes whether it is closed.
// `text_ends` tells that no byte follows the block: a start of a tag that it
// ends in is then no tag, and a whole "<wpt" that ends it is a waypoint
// start; otherwise the scan stops before either. Sets `at` to where it
// stopped, and `line_ends` to false when no LF stands between where it began
// and there.
ScanStop scan_waypoint(std::string_view block, WaypointSearch &search,
                       std::size_t to, bool text_ends, std::size_t &at,
                       bool &line_ends);

// Finds the edit of `block`, a pending block that begins with "<wpt", whose
// tags scan_waypoint has taken into `search`: the translated symbol (the
// first translation of the table whose symbol equals the symbol text byte
// for byte, else the symbol text itself) goes after the waypoint's first
// "<name>", or as a new name element before its "</wpt>"; a block without
// "<sym>", "</sym>" and "</wpt>" in this order gets none, nor does one whose
// symbol element holds markup (a "<"), nor one whose symbol text is an
// embedded picture (it begins with "image/" and holds ";base64,"). The
// result views `block` and `table`.
WaypointEdit edit_of_scanned(std::string_view block,
                             const WaypointSearch &search,
                             const TranslationTable &table,
                             const SymbolIndex &index);
