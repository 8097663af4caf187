// The index of a table's symbols, so that a lookup needs no walk through the
// table.
#pragma once
#include "translation/translation_table.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The table index of the first translation of every symbol of a
// TranslationTable, which must stay unchanged while the index is used: an
// open hash table of table indexes, -1 in a free place, with twice as many
// places as symbols at least. A waypoint looks its symbol up once, so the
// lookup is a short hash of a short text and a place or two.
struct SymbolIndex {
  std::vector<int> places;
  std::size_t mask = 0; // the number of places less one, a power of two less
};

// Returns the index of the symbols of `table`.
SymbolIndex index_symbols(const TranslationTable &table);

// Returns the name of the first translation in table order whose symbol
// equals `symbol` byte for byte, viewing `table`; nothing when the table
// has none.
std::optional<std::string_view> find_translation(const SymbolIndex &index,
                                                 const TranslationTable &table,
                                                 std::string_view symbol);
