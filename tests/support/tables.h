// Translation tables for tests.
#pragma once
#include "translation/translation_table.h"

#include <string>
#include <utility>
#include <vector>

// Returns a table of `entries`, symbol and name, in their order.
inline TranslationTable
make_table(const std::vector<std::pair<std::string, std::string>> &entries) {
  TranslationTable table;
  for (const auto &[symbol, name] : entries) {
    append_translation(table, Translation{symbol, name});
  }
  return table;
}

// The table of the worked examples.
inline TranslationTable example_table() {
  return make_table({{"Flag", "Meeting point"}, {"Campground", "Camping"}});
}
