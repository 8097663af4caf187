// Paths of a run: the command line and the names derived from it.
#include "run/command_line.h"

#include "run/fatal_error.h"

// Where the directory of a path of the command line ends, for the files
// beside the program and the derived output's name. Windows paths separate
// directories with a backslash only; on POSIX a "/" counts as well, so that
// the defaults lie beside the program there too. This is the rule of the
// tool's own names, as its documents give it, and it differs by design
// from folder_of (files/file_system.h), the system's rule for where a file
// lies, which on Windows takes "/" and a drive's "C:" too: the names the
// tool builds keep their documented form, while a replacement's unfinished
// file must lie where the system puts the output.
static std::string::size_type last_separator(const std::string &path) {
#ifdef _WIN32
  return path.rfind('\\');
#else
  return path.find_last_of("\\/");
#endif
}

std::string path_beside_program(const std::string &program_path,
                                const std::string &file_name) {
  std::string::size_type separator = last_separator(program_path);
  if (separator == std::string::npos) {
    return file_name;
  }
  return program_path.substr(0, separator + 1) + file_name;
}

std::string path_from_program(const std::string &program_path,
                              const std::string &relative_path) {
  if (!relative_path.empty() && relative_path[0] == '/') {
    return relative_path;
  }
  // A folder's name and the "../" behind it cancel out as the system takes
  // them, since the launcher starts the installed program by a path in
  // which no folder is a link. Only "/" parts the names here: on POSIX a
  // backslash may belong to a folder's name, so a folder that ends with one
  // keeps the "../".
  std::string folder = path_beside_program(program_path, "");
  std::string::size_type rest = 0;
  while (relative_path.compare(rest, 3, "../") == 0 && folder.size() > 1 &&
         folder.back() == '/') {
    std::string::size_type before = folder.rfind('/', folder.size() - 2);
    std::string::size_type start = before == std::string::npos ? 0 : before + 1;
    std::string name = folder.substr(start, folder.size() - 1 - start);
    if (name.empty() || name == "." || name == "..") {
      break;
    }
    folder.erase(start);
    rest += 3;
  }
  return folder + relative_path.substr(rest);
}

std::string derive_output_path(const std::string &input_path) {
  // Only a "." in the file name begins an extension, and not one that
  // begins the name: a "." in a folder's name must not send the output to
  // another place.
  std::string::size_type separator = last_separator(input_path);
  std::string::size_type name_start =
      separator == std::string::npos ? 0 : separator + 1;
  std::string::size_type dot = input_path.rfind('.');
  if (dot == std::string::npos || dot <= name_start) {
    return input_path + "_tnw";
  }
  return input_path.substr(0, dot) + "_tnw.gpx";
}

// The value of the option at `arguments[i]`: the argument from its fourth
// character on; for an option of two characters, the next argument whole,
// whatever it holds, which `i` then steps over. An option of two characters
// that is the last argument has an empty value.
static std::string option_value(const std::vector<std::string> &arguments,
                                std::size_t &i) {
  const std::string &argument = arguments[i];
  if (argument.size() > 2) {
    return argument.substr(3);
  }
  if (i + 1 == arguments.size()) {
    return std::string();
  }
  ++i;
  return arguments[i];
}

RunPaths read_command_line(const std::vector<std::string> &arguments) {
  if (arguments.size() < 2) {
    print_usage(arguments.empty() ? std::string() : arguments[0]);
    fatal_error("too few arguments", "", "");
  }
  RunPaths paths;
  paths.configuration_path = path_beside_program(arguments[0], "tarnwick.csv");
  paths.log_path = path_beside_program(arguments[0], "tarnwick.log");
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    if (argument.empty() || argument[0] != '-') {
      paths.input_path = argument;
      continue;
    }
    char letter = argument.size() > 1 ? argument[1] : '\0';
    if (letter == 'i' || letter == 'I') {
      paths.input_path = option_value(arguments, i);
    } else if (letter == 'o' || letter == 'O') {
      paths.output_path = option_value(arguments, i);
    } else if (letter == 'c' || letter == 'C') {
      paths.configuration_path = option_value(arguments, i);
    } else {
      fatal_error("unknown parameter", argument.c_str(), "");
    }
  }
  if (paths.input_path.empty()) {
    print_usage(arguments[0]);
    fatal_error("No source file", "", "");
  }
  if (paths.output_path.empty()) {
    paths.output_path = derive_output_path(paths.input_path);
  }
  return paths;
}
