// The translations of a run: symbols and the names added for them.
#pragma once
#include <array>
#include <string>

// The translations a table may hold. The end-to-end cases
// table_of_1000_translations and table_of_1001_translations fill a table to
// it and past it (MAX_TRANSLATIONS in tests/e2e/tool_constants.py).
constexpr int MAX_TRANSLATIONS = 1000;

// One translation: a waypoint symbol and the name added for it.
struct Translation {
  std::string symbol;
  std::string name;
};

// Up to MAX_TRANSLATIONS translations in file order, indexed from 0. All
// slots exist from the start; `count` says how many are in use.
struct TranslationTable {
  int count = 0;
  std::array<Translation, MAX_TRANSLATIONS> entries;
};

// Puts `translation` at index `count` and counts it. The caller makes sure
// that the table is not full.
void append_translation(TranslationTable &table, Translation translation);
