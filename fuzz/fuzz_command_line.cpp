// Fuzz target: read_command_line on argument vectors split from the input at
// NUL bytes, the one byte an argument can't hold.
#include "fuzz_support.h"
#include "run/command_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The input split at each NUL byte; an empty input is an empty vector.
static std::vector<std::string> split_arguments(const std::uint8_t *data,
                                                std::size_t size) {
  std::vector<std::string> arguments;
  if (size == 0) {
    return arguments;
  }
  arguments.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
      continue;
    }
    arguments.back() += static_cast<char>(data[i]);
  }
  return arguments;
}

static bool is_option_letter(char letter) {
  return letter == 'i' || letter == 'I' || letter == 'o' || letter == 'O' ||
         letter == 'c' || letter == 'C';
}

// Tells whether `path` is one of the arguments after the program path whole,
// or an option's value: the argument from its fourth character on, empty for
// an option of two characters.
static bool comes_from_an_argument(const std::vector<std::string> &arguments,
                                   const std::string &path) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    std::string value = argument.size() > 3 ? argument.substr(3) : "";
    if (argument == path || (argument.size() >= 2 && value == path)) {
      return true;
    }
  }
  return false;
}

static void check_accepted(const std::vector<std::string> &arguments,
                           const RunPaths &paths, int usage_texts) {
  require(usage_texts == 0, "usage text on an accepted command line");
  require(!paths.input_path.empty(), "empty input path accepted");
  require(!paths.output_path.empty(), "empty output path accepted");
  require(comes_from_an_argument(arguments, paths.input_path),
          "input path from no argument", paths.input_path);
  require(paths.output_path == derive_output_path(paths.input_path) ||
              comes_from_an_argument(arguments, paths.output_path),
          "output path neither derived nor given", paths.output_path);
  require(paths.configuration_path ==
                  path_beside_program(arguments[0], "tarnwick.csv") ||
              comes_from_an_argument(arguments, paths.configuration_path),
          "configuration path neither default nor given",
          paths.configuration_path);
  require(paths.log_path == path_beside_program(arguments[0], "tarnwick.log"),
          "log path not beside the program", paths.log_path);
}

static void check_rejected(const std::vector<std::string> &arguments,
                           const FatalErrorRaised &raised, int usage_texts) {
  require(raised.detail2.empty(), "second detail not empty", raised.detail2);
  if (raised.message == "too few arguments") {
    require(arguments.size() < 2, "too few arguments with two or more");
    require(usage_texts == 1, "too few arguments without one usage text");
    require(raised.detail1.empty(), "first detail not empty", raised.detail1);
    return;
  }
  require(arguments.size() >= 2, "fewer than two arguments not reported");
  if (raised.message == "No source file") {
    require(usage_texts == 1, "No source file without one usage text");
    require(raised.detail1.empty(), "first detail not empty", raised.detail1);
    return;
  }
  require(raised.message == "unknown parameter", "unexpected report",
          raised.message);
  require(usage_texts == 0, "usage text before unknown parameter");
  const std::string &argument = raised.detail1;
  bool given = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    given = given || arguments[i] == argument;
  }
  require(given, "unknown parameter that no argument holds", argument);
  require(!argument.empty() && argument[0] == '-' &&
              (argument.size() < 2 || !is_option_letter(argument[1]) ||
               argument.size() == 2),
          "known option reported as unknown parameter", argument);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::vector<std::string> arguments = split_arguments(data, size);
  int usage_texts_before = usage_text_count();
  try {
    RunPaths paths = read_command_line(arguments);
    check_accepted(arguments, paths, usage_text_count() - usage_texts_before);
  } catch (const FatalErrorRaised &raised) {
    check_rejected(arguments, raised, usage_text_count() - usage_texts_before);
  }
  return 0;
}
