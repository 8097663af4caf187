// Tests of the index of a table's symbols.
#include "translation/symbol_index.h"

#include "support/tables.h"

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

// The first translation in table order is found, its symbol compared byte
// for byte; a symbol without one keeps its own text.
TEST(FindTranslation, TakesTheFirstMatchInTableOrder) {
  const TranslationTable table = make_table({{"Flag", "Meeting point"},
                                             {"Campground", "Camping"},
                                             {"Flag", "second"},
                                             {"flag", "lower"},
                                             {"", "empty"},
                                             {"Fish &amp; Game", "fish"}});
  const TranslationTable empty;
  struct Row {
    const TranslationTable *table;
    std::string symbol;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {&table, "Flag", "Meeting point"},
      {&table, "flag", "lower"},
      {&table, "Campground", "Camping"},
      {&table, "", "empty"},
      {&table, "Flag ", "Flag "},
      {&table, "Restaurant", "Restaurant"},
      {&table, "Fish &amp; Game", "fish"},
      {&table, "Fish & Game", "Fish & Game"},
      {&empty, "Flag", "Flag"},
      {&empty, "", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.symbol);
    EXPECT_EQ(
        find_translation(index_symbols(*row.table), *row.table, row.symbol)
            .value_or(row.symbol),
        row.expected);
  }
}

// A full table finds its late and repeated symbols, and ends the search for
// one it lacks.
TEST(FindTranslation, FindsLateAndRepeatedSymbolsOfAFullTable) {
  TranslationTable table;
  for (int i = 0; i < MAX_TRANSLATIONS; ++i) {
    std::string symbol =
        i == 500 || i == 999 ? "Summit" : "Symbol " + std::to_string(i);
    append_translation(table, Translation{symbol, "name " + std::to_string(i)});
  }
  const SymbolIndex index = index_symbols(table);
  EXPECT_EQ(find_translation(index, table, "Summit").value_or("Summit"),
            "name 500");
  EXPECT_EQ(find_translation(index, table, "Symbol 998").value_or("Symbol 998"),
            "name 998");
  EXPECT_EQ(find_translation(index, table, "Symbol 0").value_or("Symbol 0"),
            "name 0");
  EXPECT_EQ(
      find_translation(index, table, "Symbol 1000").value_or("Symbol 1000"),
      "Symbol 1000");
}
