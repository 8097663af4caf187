// The index of a table's symbols.
#include "translation/symbol_index.h"

SymbolIndex index_symbols(const TranslationTable &table) {
  SymbolIndex index;
  index.first.reserve(static_cast<std::size_t>(table.count));
  for (int i = 0; i < table.count; ++i) {
    // A later translation with the same symbol is never used.
    index.first.emplace(table.entries[static_cast<std::size_t>(i)].symbol, i);
  }
  return index;
}

std::optional<std::string_view> find_translation(const SymbolIndex &index,
                                                 const TranslationTable &table,
                                                 std::string_view symbol) {
  auto found = index.first.find(symbol);
  if (found == index.first.end()) {
    return std::nullopt;
  }
  return table.entries[static_cast<std::size_t>(found->second)].name;
}
