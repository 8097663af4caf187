// The run log: the paths of a run and the table it loaded; the translation
// file's reader writes the version lines between them. Each block is handed
// to the system as soon as it is written.
#pragma once
#include "run/command_line.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"

// Writes the three parameter lines: input, output and configuration path,
// each behind its 19-character label. Never raises; on a log that could not
// be opened it does nothing.
void write_parameter_lines(TextWriter &run_log, const RunPaths &paths);

// Writes "Translation:" and one line per entry in table order: index, " : ",
// symbol, " -> ", name, nothing quoted or trimmed. Never raises.
void write_translation_listing(TextWriter &run_log,
                               const TranslationTable &table);
