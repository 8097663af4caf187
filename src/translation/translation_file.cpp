// The translation file: comment lines, a version line and lines of a symbol
// and a name.
#include "translation/translation_file.h"

TranslationTable read_translation_file(TextReader &translation_file,
                                       TextWriter &run_log) {
  (void)translation_file;
  (void)run_log;
  return TranslationTable{};
}
