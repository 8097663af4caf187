// The translation file: comment lines, a version line and lines of a symbol
// and a name.
#pragma once
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"

// Reads `translation_file` to its end into a TranslationTable, in file order,
// skipping a UTF-8 byte order mark at its start, and writes the version lines
// into `run_log` when a version line carries a number. Lines that don't fit
// are skipped silently; a version above 2 or a 1001st translation ends the run
// through fatal_error.
TranslationTable read_translation_file(TextReader &translation_file,
                                       TextWriter &run_log);
