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

// The identities of the run's other files, taken by their names once they
// are needed, and again where they named no file then; the run log's is the
// file opened.
struct RunFiles {
  FileIdentity input;
  FileIdentity configuration;
  FileIdentity log;
};

// Sets `identity` to the identity of the file at `path` unless it is known.
static void take_identity(FileIdentity &identity, const std::string &path) {
  if (!identity.known) {
    identity = identity_of_path(path);
  }
}

// Ends the run when the run log, whose identity is `log`, is the input or
// the translation file: opening the log would empty it before it is read.
// Made before the log is opened, with the file its path names, and again
// once it is open, with the file opened, which the opening may have made:
// a name of the input that named no file may name it now. Each name is
// looked at once where it names a file: under wine a look at a file by its
// name costs as much as reading a few hundred KB.
static void refuse_log_overlaps(const RunPaths &paths, const FileIdentity &log,
                                RunFiles &files) {
  if (!log.known) {
    return;
  }
  take_identity(files.input, paths.input_path);
  if (is_same_identity(log, files.input)) {
    fatal_error("input and run log are the same file", paths.input_path.c_str(),
                "");
  }
  take_identity(files.configuration, paths.configuration_path);
  if (is_same_identity(log, files.configuration)) {
    fatal_error("translation file and run log are the same file",
                paths.configuration_path.c_str(), "");
  }
}

// Ends the run when the output's path names a file that the run reads or
// writes besides, or the program itself: the output would take its place.
// Made before the output is opened, so that nothing is made for it.
static void refuse_output_overlaps(const TextReader &input,
                                   const RunPaths &paths, RunFiles &files) {
  const char *output_path = paths.output_path.c_str();
  FileIdentity output = identity_of_path(paths.output_path);
  if (!output.known) {
    return;
  }
  if (is_same_identity(identity_of_input(input), output)) {
    fatal_error("input and output are the same file", output_path, "");
  }
  take_identity(files.configuration, paths.configuration_path);
  if (is_same_identity(output, files.configuration)) {
    fatal_error("output and translation file are the same file", output_path,
                "");
  }
  take_identity(files.log, paths.log_path);
  if (is_same_identity(output, files.log)) {
    fatal_error("output and run log are the same file", output_path, "");
  }
  std::string program = running_program_path();
  if (!program.empty() && is_same_identity(output, identity_of_path(program))) {
    fatal_error("output and program are the same file", output_path, "");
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
static void rewrite_files(const RunPaths &paths, const TranslationTable &table,
                          RunFiles &files) {
  TextReader input;
  TextWriter output;
  set_failure_mask(input, STATE_FAIL | STATE_BAD);
  set_failure_mask(output, STATE_FAIL | STATE_BAD);
  set_read_error_report(report_text("IO-Error with file", "ios::badbit set",
                                    paths.input_path.c_str()));
  try {
    open_text_reader(input, paths.input_path);
    refuse_wide_encodings(input, paths.input_path);
    refuse_output_overlaps(input, paths, files);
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
  RunFiles files;
  refuse_log_overlaps(paths, identity_of_path(paths.log_path), files);
  // The run log has no failure mask: if it can't be opened, every later
  // write to it is lost and the run goes on.
  TextWriter run_log;
  try {
    open_text_writer(run_log, paths.log_path);
    files.log = identity_of_output(run_log);
    refuse_log_overlaps(paths, files.log, files);
    write_parameter_lines(run_log, paths);
    TranslationTable table;
    read_translations(paths.configuration_path, run_log, table);
    write_translation_listing(run_log, table);
    rewrite_files(paths, table, files);
  } catch (const std::bad_alloc &) {
    fatal_error("not enough memory", "", "");
  }
  close_text_writer(run_log);
  // An interruption that came meanwhile ends the run with its own status.
  wait_for_interruptions();
  return 0;
}
