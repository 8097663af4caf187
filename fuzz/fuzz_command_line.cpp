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

// One argument as the command line's rules read it: an input, output or
// configuration path ('i', 'o' or 'c'), or an unknown option ('?').
struct ReadArgument {
  char kind;
  std::string value;
};

// The arguments after the program path as the rules read them, in order, up
// to the first unknown option: a bare argument is an input path; an option
// letter after "-" takes the rest of the argument from its fourth character
// on, or, given alone, the next argument whole, or nothing as the last one.
static std::vector<ReadArgument>
read_as_the_rules_say(const std::vector<std::string> &arguments) {
  std::vector<ReadArgument> read;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    if (argument.empty() || argument[0] != '-') {
      read.push_back({'i', argument});
      continue;
    }
    if (argument.size() < 2 || !is_option_letter(argument[1])) {
      read.push_back({'?', argument});
      break;
    }
    char kind = static_cast<char>(argument[1] | 0x20);
    if (argument.size() > 2) {
      read.push_back({kind, argument.substr(3)});
    } else if (i + 1 < arguments.size()) {
      read.push_back({kind, arguments[++i]});
    } else {
      read.push_back({kind, ""});
    }
  }
  return read;
}

// The value of the last argument of `kind` in `read`, or `otherwise`.
static std::string last_of(const std::vector<ReadArgument> &read, char kind,
                           const std::string &otherwise) {
  std::string value = otherwise;
  for (const ReadArgument &argument : read) {
    if (argument.kind == kind) {
      value = argument.value;
    }
  }
  return value;
}

// Tells whether `path` is one of the arguments after the program path whole
// (a bare argument, or the value that follows an option letter alone), or an
// option's value: the argument from its fourth character on.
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
  std::vector<ReadArgument> read = read_as_the_rules_say(arguments);
  require(read.empty() || read.back().kind != '?', "unknown option accepted",
          read.back().value);
  std::string input = last_of(read, 'i', "");
  std::string output = last_of(read, 'o', "");
  require_equal(paths.input_path, input, "input path not the last given");
  require_equal(paths.output_path,
                output.empty() ? derive_output_path(input) : output,
                "output path not the last given or derived");
  require_equal(
      paths.configuration_path,
      last_of(read, 'c', path_beside_program(arguments[0], "tarnwick.csv")),
      "configuration path not the last given or the default");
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
    std::vector<ReadArgument> read = read_as_the_rules_say(arguments);
    require(read.empty() || read.back().kind != '?',
            "No source file before an unknown option", read.back().value);
    require(last_of(read, 'i', "").empty(),
            "No source file though the rules read an input");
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
              (argument.size() < 2 || !is_option_letter(argument[1])),
          "known option reported as unknown parameter", argument);
  std::vector<ReadArgument> read = read_as_the_rules_say(arguments);
  require(!read.empty() && read.back().kind == '?',
          "unknown parameter where the rules read none", argument);
  require_equal(argument, read.back().value,
                "unknown parameter not the first that the rules read");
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
