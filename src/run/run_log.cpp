// The run log: the paths of a run, the translation file's version and the
// table it loaded.
#include "run/run_log.h"

void write_parameter_lines(TextWriter &run_log, const RunPaths &paths) {
  (void)run_log;
  (void)paths;
}

void write_version_lines(TextWriter &run_log, int version,
                         const std::string &separators) {
  (void)run_log;
  (void)version;
  (void)separators;
}

void write_translation_listing(TextWriter &run_log,
                               const TranslationTable &table) {
  (void)run_log;
  (void)table;
}
