// The edit of one waypoint: the searches of a pending block for its tags,
// the edit they give, and the lookup of its symbol.
#pragma once
#include "translation/translation_table.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

// The lowest table index of every symbol of a TranslationTable, so that a
// lookup needs no walk through the table. Its keys view the table's symbols.
struct SymbolIndex {
  std::unordered_map<std::string_view, int> first_index;
};

// A search for one tag in a block that grows at its end: it resumes where it
// stopped as long as it starts from the same position.
struct TagSearch {
  std::size_t from = 0;                       // where the search starts
  std::size_t next = 0;                       // first position not yet tried
  std::size_t found = std::string_view::npos; // the tag's position, once found
};

// Where the searches of one pending block stand between two steps.
struct WaypointSearch {
  TagSearch further_start{1, 1}; // a waypoint start behind the block's own
  TagSearch symbol_start;        // "<sym>"
  TagSearch symbol_end;          // "</sym>"
  // "</wpt>": every position before `end_next` has been tried, and
  // `first_end` is the first "</wpt>" at or after position 4 among them.
  std::size_t end_next = 4;
  std::size_t first_end = std::string_view::npos;
};

// What `edit_waypoint` found in a block: whether the waypoint is closed, and
// the text to insert at `insert_at` (npos when the block stays unchanged).
struct WaypointEdit {
  bool closed = false;
  std::size_t insert_at = std::string_view::npos;
  std::string_view opening; // "\n<name>" for a new name element, else empty
  std::string_view text;    // the translation, or the symbol text itself
  std::string_view closing; // "</name>" for a new name element, else " / "
};

// Returns the index of the first translation of every symbol in `table`,
// which must stay unchanged while the index is used.
SymbolIndex index_symbols(const TranslationTable &table);

// Returns the name of the first translation in table order whose symbol
// equals `symbol_text` byte for byte, else `symbol_text` itself. The result
// views `table` or `symbol_text`.
std::string_view translate_symbol(std::string_view symbol_text,
                                  const TranslationTable &table,
                                  const SymbolIndex &index);

// Returns the first waypoint start at or after `from` in `text`: a "<wpt"
// that a blank, a tab, a line end, ">" or "/" follows, or that ends the text.
// "<wptx1:" and the like are ordinary text. npos when there is none.
std::size_t find_waypoint_start(std::string_view text, std::size_t from);

// Returns the first waypoint start behind the one that begins `block`,
// trying only the positions that earlier calls with the same `search` on the
// same block, which may only have grown at its end since, have not tried.
std::size_t find_further_start(std::string_view block, WaypointSearch &search);

// Returns the position of the first waypoint start, "</wpt>", "<sym>" or
// "</sym>" in `text`: the tags that can cut a block or change what its
// searches find. npos when there is none.
std::size_t find_waypoint_tag(std::string_view text);

// Finds the edit of `block`, a pending block that begins with "<wpt": the
// translated symbol goes after the waypoint's first "<name>", or as a new
// name element before its "</wpt>"; a block without "<sym>", "</sym>" and
// "</wpt>" in this order gets none. `search` carries on the searches of
// earlier calls on the same block, which may only have grown at its end
// since. The result views `block` and `table`.
WaypointEdit edit_waypoint(std::string_view block, WaypointSearch &search,
                           const TranslationTable &table,
                           const SymbolIndex &index);
