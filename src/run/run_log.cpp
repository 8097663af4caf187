// The run log: the paths of a run and the table it loaded.
#include "run/run_log.h"

#include <cstddef>
#include <string>

// The run log has no failure mask, so none of these writes ever raises; on a
// log that could not be opened they do nothing. Each piece is written as it
// stands, so no line is built in memory. Each block is handed to the system
// as soon as it is written, so that a run that is killed leaves a log of
// what it did.

static void write_line(TextWriter &run_log, std::string_view fixed_text,
                       std::string_view value) {
  write_text(run_log, fixed_text);
  write_text(run_log, value);
  write_text(run_log, "\n");
}

void write_parameter_lines(TextWriter &run_log, const RunPaths &paths) {
  write_line(run_log, "Parameter: Input:  ", paths.input_path);
  write_line(run_log, "           Output: ", paths.output_path);
  write_line(run_log, "           Conf:   ", paths.configuration_path);
  flush_text_writer(run_log);
}

void write_translation_listing(TextWriter &run_log,
                               const TranslationTable &table) {
  write_text(run_log, "Translation:\n");
  for (int i = 0; i < table.count; ++i) {
    const Translation &entry = table.entries[static_cast<std::size_t>(i)];
    write_text(run_log, std::to_string(i));
    write_text(run_log, " : ");
    write_text(run_log, entry.symbol);
    write_line(run_log, " -> ", entry.name);
  }
  flush_text_writer(run_log);
}
