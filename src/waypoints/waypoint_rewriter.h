// The waypoint rewriter: copies a waypoint file and adds each waypoint's
// translated symbol to its name.
#pragma once
#include "run/text_file.h"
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
  TagSearch symbol_start; // "<sym>"
  TagSearch symbol_end;   // "</sym>"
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

// Finds the edit of `block`, a pending block that begins with "<wpt": the
// translated symbol goes after its first "<name>", or as a new name element
// before "</wpt>"; a block without "<sym>", "</sym>" and "</wpt>" in this
// order gets none. `search` carries on the searches of earlier calls on the
// same block, which may only have grown at its end since. The result views
// `block` and `table`.
WaypointEdit edit_waypoint(std::string_view block, WaypointSearch &search,
                           const TranslationTable &table,
                           const SymbolIndex &index);

// Copies `input` to `output` line by line, adding to every complete waypoint
// with a symbol element the translation of its symbol. Text that doesn't fit
// is copied unchanged; nothing is flushed or closed.
void rewrite_waypoints(TextReader &input, TextWriter &output,
                       const TranslationTable &table);
