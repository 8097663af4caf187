// Paths of a run: the command line and the names derived from it.
#pragma once
#include <string>
#include <vector>

// The four paths of a run, each kept exactly as received or built.
struct RunPaths {
  std::string input_path;
  std::string output_path;
  std::string configuration_path;
  std::string log_path;
};

// Turns the argument vector, program path first, into the paths of the run.
// An option's value follows its letter and one character more ("-o:out.gpx"),
// or is the next argument after the letter alone ("-o out.gpx"). A command
// line without an input, or with an unknown option, ends the run through
// fatal_error.
RunPaths read_command_line(const std::vector<std::string> &arguments);

// Returns `program_path` with everything after its last directory separator
// replaced by `file_name`; `file_name` alone when it has none.
std::string path_beside_program(const std::string &program_path,
                                const std::string &file_name);

// Returns the path that `relative_path`, a path from the program's folder
// written with "/", names from where the program path is: the program's
// folder followed by `relative_path`, each "../" at its start taking the
// folder's last name off instead where the folder ends with "/" and that
// name is a folder's own (not "." or ".."). An absolute `relative_path` is
// returned as it is.
std::string path_from_program(const std::string &program_path,
                              const std::string &relative_path);

// Returns the default output path for `input_path`: the same name with
// "_tnw.gpx" in place of its extension, the text from the last "." of the
// file name on; with "_tnw" behind it when the file name has no "." but at
// its start.
std::string derive_output_path(const std::string &input_path);
