// The run log: the paths of a run, the translation file's version and the
// table it loaded. Each of its three blocks is handed to the system as soon as
// it is written.
#pragma once
#include "run/command_line.h"
#include "run/text_file.h"
#include "translation/translation_table.h"

#include <string>

// Writes the three parameter lines: input, output and configuration path,
// each behind its 19-character label. Never raises; on a log that could not
// be opened it does nothing.
void write_parameter_lines(TextWriter &run_log, const RunPaths &paths);

// Writes "Version:" with `version` in decimal and "Separator: " with
// `separators`, one line each. Never raises.
void write_version_lines(TextWriter &run_log, int version,
                         const std::string &separators);

// Writes "Translation:" and one line per entry in table order: index, " : ",
// symbol, " -> ", name, nothing quoted or trimmed. Never raises.
void write_translation_listing(TextWriter &run_log,
                               const TranslationTable &table);
