// The index of a table's symbols, so that a lookup needs no walk through the
// table.
#pragma once
#include "translation/translation_table.h"

#include <optional>
#include <string_view>
#include <unordered_map>

// The table index of the first translation of every symbol of a
// TranslationTable, which must stay unchanged while the index is used.
struct SymbolIndex {
  std::unordered_map<std::string_view, int> first;
};

// Returns the index of the symbols of `table`.
SymbolIndex index_symbols(const TranslationTable &table);

// Returns the name of the first translation in table order whose symbol
// equals `symbol` byte for byte, viewing `table`; nothing when the table
// has none.
std::optional<std::string_view> find_translation(const SymbolIndex &index,
                                                 const TranslationTable &table,
                                                 std::string_view symbol);
