// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#pragma once
#include "translation/symbol_index.h"
#include "translation/translation_table.h"

#include <cstddef>
#include <string_view>
#include <vector>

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
};

// What `edit_waypoint` found in a block: whether the waypoint is closed, and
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

// Returns the name of the first translation in table order whose symbol
// equals `symbol_text` byte for byte, else `symbol_text` itself. The result
// views `table` or `symbol_text`.
std::string_view translate_symbol(std::string_view symbol_text,
                                  const TranslationTable &table,
                                  const SymbolIndex &index);

// Returns the first waypoint start behind the one that begins `block`,
// trying only the positions that earlier calls with the same `search` on the
// same block, which may only have grown at its end since, have not tried.
std::size_t find_further_start(std::string_view block, WaypointSearch &search);

// Returns the position of the first tag in `text`, the held lines whose
// start is the block of `search`, that settles the block: a further waypoint
// start, which cuts it, or the tag that closes its waypoint. The search goes
// on where the block's search stopped and takes every tag before that one
// in. npos when there is none; the next call goes on where this one stopped.
std::size_t find_settling_tag(std::string_view text, WaypointSearch &search);

// Finds the edit of `block`, a pending block that begins with "<wpt": the
// translated symbol goes after the waypoint's first "<name>", or as a new
// name element before its "</wpt>"; a block without "<sym>", "</sym>" and
// "</wpt>" in this order gets none, nor does one whose symbol element holds
// markup (a "<"), nor one whose symbol text is an embedded picture (it
// begins with "image/" and holds ";base64,"). `search` carries on the
// searches of earlier calls on the same block, which may only have grown at
// its end since. The result views `block` and `table`.
WaypointEdit edit_waypoint(std::string_view block, WaypointSearch &search,
                           const TranslationTable &table,
                           const SymbolIndex &index);
