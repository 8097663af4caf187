// The translations of a run: symbols and the names added for them.
#include "translation/translation_table.h"

#include <utility>

void append_translation(TranslationTable &table, Translation translation) {
  table.entries[static_cast<std::size_t>(table.count)] = std::move(translation);
  ++table.count;
}
