// Tests of the index of a table's symbols.
#include "translation/symbol_index.h"

#include <gtest/gtest.h>

#include <string>

// A table of `count` translations "Symbol i" -> "name i".
static TranslationTable numbered_table(int count) {
  TranslationTable table;
  for (int i = 0; i < count; ++i) {
    append_translation(table, Translation{"Symbol " + std::to_string(i),
                                          "name " + std::to_string(i)});
  }
  return table;
}

// The first translation of a symbol wins; symbols are compared byte for
// byte, and a symbol that the table lacks, the empty one too, has none.
TEST(FindTranslation, FindsTheFirstTranslationOfASymbol) {
  TranslationTable table;
  append_translation(table, Translation{"Flag", "first"});
  append_translation(table, Translation{"", "empty"});
  append_translation(table, Translation{"Flag", "second"});
  const SymbolIndex index = index_symbols(table);
  EXPECT_EQ(find_translation(index, table, "Flag"), "first");
  EXPECT_EQ(find_translation(index, table, ""), "empty");
  EXPECT_EQ(find_translation(index, table, "flag"), std::nullopt);
  EXPECT_EQ(find_translation(index, table, "Flag "), std::nullopt);
  const TranslationTable empty;
  EXPECT_EQ(find_translation(index_symbols(empty), empty, ""), std::nullopt);
}

// A table whose size fills an index of a power of two, and a full one,
// find every symbol and end the search for one they lack.
TEST(FindTranslation, EndsTheSearchInTablesOfEverySize) {
  for (int count : {1, 15, 16, 17, 32, 64, 512, MAX_TRANSLATIONS}) {
    SCOPED_TRACE(count);
    const TranslationTable table = numbered_table(count);
    const SymbolIndex index = index_symbols(table);
    EXPECT_EQ(find_translation(index, table, "Symbol 0"), "name 0");
    const std::string last = "Symbol " + std::to_string(count - 1);
    EXPECT_EQ(find_translation(index, table, last),
              "name " + std::to_string(count - 1));
    EXPECT_EQ(find_translation(index, table, "Restaurant"), std::nullopt);
  }
}
