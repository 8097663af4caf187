// The run driver: one run from the argument vector to the exit status.
#include "run/run_tool.h"

#include "characters/wide_encoding.h"
#include "files/file_system.h"
#include "files/unfinished_file.h"
#include "run/command_line.h"
#include "run/fatal_error.h"
#include "run/run_log.h"
#include "text/abrupt_ends.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_file.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_rewriter.h"

#include <new>
#include <string>

// Reads the translation file into the table. A stream failure of the
// translation file ends the run with "Can't read".
static void read_translations(const std::string &configuration_path,
                              TextWriter &run_log, TranslationTable &table) {
  TextReader translation_file;
  set_failure_mask(translation_file, STATE_FAIL | STATE_BAD);
  set_read_error_report(
      report_text("Can't read", configuration_path.c_str(), "ios::badbit set"));
  try {
    open_text_reader(translation_file, configuration_path);
    // From here on the end of the file raises nothing; a read error does.
    set_failure_mask(translation_file, STATE_BAD);
    table = read_translation_file(translation_file, run_log);
    close_text_reader(translation_file);
  } catch (const StreamFailure &failure) {
    fatal_error("Can't read", configuration_path.c_str(),
                failure_text(failure));
  }
}

// Ends the run on an input in UTF-16 or UTF-32, told by its byte order mark
// or its "<" without one: the line rules would corrupt every character after
// its first line end.
static void refuse_wide_encodings(TextReader &input,
                                  const std::string &input_path) {
  switch (wide_encoding_of(peek_bytes(input, 4))) {
  case WideEncoding::UTF16:
    fatal_error("the waypoint file is UTF-16, save it as UTF-8",
                input_path.c_str(), "");
  case WideEncoding::UTF32:
    fatal_error("the waypoint file is UTF-32, save it as UTF-8",
                input_path.c_str(), "");
  case WideEncoding::NONE:
    break;
  }
}

// Ends the run when the run log's path names the input or the translation
// file: opening the log would empty it before it is read. Made again once
// the log is open, for a file that the opening created.
static void refuse_log_overlaps(const RunPaths &paths) {
  if (is_same_file(paths.log_path, paths.input_path)) {
    fatal_error("input and run log are the same file", paths.input_path.c_str(),
                "");
  }
  if (is_same_file(paths.log_path, paths.configuration_path)) {
    fatal_error("translation file and run log are the same file",
                paths.configuration_path.c_str(), "");
  }
}

// Ends the run when the output's path names a file that the run reads or
// writes besides, or the program itself: the output would take its place.
// Made before the output is opened, so that nothing is made for it.
static void refuse_output_overlaps(const TextReader &input,
                                   const RunPaths &paths) {
  const char *output = paths.output_path.c_str();
  if (is_same_file(input, paths.output_path)) {
    fatal_error("input and output are the same file", output, "");
  }
  if (is_same_file(paths.output_path, paths.configuration_path)) {
    fatal_error("output and translation file are the same file", output, "");
  }
  if (is_same_file(paths.output_path, paths.log_path)) {
    fatal_error("output and run log are the same file", output, "");
  }
  if (is_running_program(paths.output_path)) {
    fatal_error("output and program are the same file", output, "");
  }
}

// Ends the run when the file that the output's opening holds is the input,
// which another name for it, given to the folder meanwhile, led to.
static void refuse_opened_input(const TextReader &input,
                                const TextWriter &output,
                                const RunPaths &paths) {
  if (is_same_identity(identity_of_input(input), identity_of_output(output))) {
    fatal_error("input and output are the same file", paths.output_path.c_str(),
                "");
  }
}

// The file whose stream failed, as the run holds its path: the input, or
// the output; or the complete output that a failed copy over the earlier
// file kept.
static const char *failed_file(const TextReader &input,
                               const TextWriter &output,
                               const RunPaths &paths) {
  if ((input.state & input.mask) != 0) {
    return paths.input_path.c_str();
  }
  if (!output.kept_file.empty()) {
    return output.kept_file.c_str();
  }
  return paths.output_path.c_str();
}

// Copies the input into the output, editing the waypoints. A stream failure
// of either file ends the run with "IO-Error with file" and that file.
static void rewrite_files(const RunPaths &paths,
                          const TranslationTable &table) {
  TextReader input;
  TextWriter output;
  set_failure_mask(input, STATE_FAIL | STATE_BAD);
  set_failure_mask(output, STATE_FAIL | STATE_BAD);
  set_read_error_report(report_text("IO-Error with file", "ios::badbit set",
                                    paths.input_path.c_str()));
  try {
    open_text_reader(input, paths.input_path);
    refuse_wide_encodings(input, paths.input_path);
    refuse_output_overlaps(input, paths);
    open_replacement_writer(output, paths.output_path);
    refuse_opened_input(input, output, paths);
    set_failure_mask(input, STATE_BAD);
    rewrite_waypoints(input, output, table);
    flush_text_writer(output);
    close_text_writer(output);
    // A failed close of the input gains only fail, which its mask no longer
    // holds.
    close_text_reader(input);
  } catch (const StreamFailure &failure) {
    fatal_error("IO-Error with file", failure_text(failure),
                failed_file(input, output, paths));
  }
}

int run_tool(const std::vector<std::string> &arguments) {
  end_runs_on_interruptions();
  const RunPaths paths = read_command_line(arguments);
  refuse_log_overlaps(paths);
  // The run log has no failure mask: if it can't be opened, every later
  // write to it is lost and the run goes on.
  TextWriter run_log;
  try {
    open_text_writer(run_log, paths.log_path);
    refuse_log_overlaps(paths);
    write_parameter_lines(run_log, paths);
    TranslationTable table;
    read_translations(paths.configuration_path, run_log, table);
    write_translation_listing(run_log, table);
    rewrite_files(paths, table);
  } catch (const std::bad_alloc &) {
    fatal_error("not enough memory", "", "");
  }
  close_text_writer(run_log);
  // An interruption that came meanwhile ends the run with its own status.
  wait_for_interruptions();
  return 0;
}
