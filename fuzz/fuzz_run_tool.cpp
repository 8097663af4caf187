// Fuzz target: the whole run, run_tool, on files in a per-process temporary
// directory. The input holds the arguments after the program path (split at
// NUL bytes), the translation file and the waypoint file, parted by "\n%%\n".
#include "fuzz_support.h"
#include "run/command_line.h"
#include "run/run_tool.h"
#include "support/line_ends.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_file.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_rewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

static const std::string_view PART_END = "\n%%\n";
// The program lies in the work directory, so its log and default
// translation file do too.
static const char PROGRAM_PATH[] = "tarnwick";
static const char LOG_PATH[] = "tarnwick.log";
static const char TRANSLATION_PATH[] = "tarnwick.csv";
static const char WAYPOINT_PATH[] = "in.gpx";
static const char VERSION_REPORT[] =
    "the csv-file has a version higher than this program, please update";
static const char CAPACITY_REPORT[] =
    "the csv-file has more than 1000 translations";

// The reports whose first detail is a path of the run, with that path.
struct PathReport {
  const char *message;
  std::string RunPaths::*path;
};
static const PathReport PATH_REPORTS[] = {
    {"input and output are the same file", &RunPaths::output_path},
    {"output and translation file are the same file", &RunPaths::output_path},
    {"output and run log are the same file", &RunPaths::output_path},
    {"output and program are the same file", &RunPaths::output_path},
    {"input and run log are the same file", &RunPaths::input_path},
    {"translation file and run log are the same file",
     &RunPaths::configuration_path},
    {"the waypoint file is UTF-16, save it as UTF-8", &RunPaths::input_path},
    {"the waypoint file is UTF-32, save it as UTF-8", &RunPaths::input_path},
};

static std::string work_directory;

// ---- The work directory ----

static void empty_work_directory() {
  DIR *directory = opendir(work_directory.c_str());
  if (!directory) {
    return;
  }
  while (dirent *entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      unlinkat(dirfd(directory), name.c_str(), 0);
    }
  }
  closedir(directory);
}

static void remove_work_directory() {
  empty_work_directory();
  rmdir(work_directory.c_str());
}

static void make_work_directory() {
  const char *temporary = std::getenv("TMPDIR");
  std::string pattern = temporary && *temporary ? temporary : "/tmp";
  pattern += "/tarnwick-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  work_directory = name.data();
  std::atexit(remove_work_directory);
}

static bool exists(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// The bytes of the regular file at `path`; nothing when there is none.
static std::optional<std::string> read_file(const std::string &path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, got);
  }
  std::fclose(file);
  return bytes;
}

static void write_file(const char *path, std::string_view bytes) {
  std::FILE *file = std::fopen(path, "wb");
  if (!file ||
      std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path);
    std::abort();
  }
  std::fclose(file);
}

static int lowest_free_descriptor() {
  int descriptor = open("/dev/null", O_RDONLY);
  close(descriptor);
  return descriptor;
}

// ---- The input ----

// The input cut at each "\n%%\n"; at most three parts.
static std::vector<std::string_view> split_parts(std::string_view input) {
  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    std::size_t end = input.find(PART_END);
    if (end == std::string_view::npos) {
      break;
    }
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + PART_END.size());
  }
  parts.push_back(input);
  return parts;
}

// The program path, then the first part split at NUL bytes. A "/" becomes
// "_", so that every path names a file of the work directory.
static std::vector<std::string> split_arguments(std::string_view part) {
  std::vector<std::string> arguments{PROGRAM_PATH};
  if (part.empty()) {
    return arguments;
  }
  arguments.emplace_back();
  for (char byte : part) {
    if (byte == '\0') {
      arguments.emplace_back();
      continue;
    }
    arguments.back() += byte == '/' ? '_' : byte;
  }
  return arguments;
}

// ---- What the run should leave ----

static std::string parameter_lines(const RunPaths &paths) {
  return crlf("Parameter: Input:  " + paths.input_path +
              "\n           Output: " + paths.output_path +
              "\n           Conf:   " + paths.configuration_path + "\n");
}

static std::string translation_listing(const TranslationTable &table) {
  std::string listing = "Translation:\r\n";
  for (int i = 0; i < table.count; ++i) {
    const Translation &entry = table.entries[static_cast<std::size_t>(i)];
    listing +=
        std::to_string(i) + " : " + entry.symbol + " -> " + entry.name + "\r\n";
  }
  return listing;
}

// The run done in memory on the files as they were before the run.
struct ExpectedRun {
  std::string log;           // up to a report of the reader, if any
  std::string reader_report; // empty when the reader returned
  std::string output;
};

static ExpectedRun run_in_memory(const RunPaths &paths,
                                 const std::string &translations,
                                 const std::string &waypoints) {
  ExpectedRun expected;
  std::string version_lines;
  TextWriter run_log;
  open_string_writer(run_log, version_lines);
  TextReader translation_file;
  open_bytes_reader(translation_file, translations);
  auto table = std::make_unique<TranslationTable>();
  try {
    *table = read_translation_file(translation_file, run_log);
  } catch (const FatalErrorRaised &raised) {
    expected.reader_report = raised.message;
    expected.log = parameter_lines(paths) + version_lines;
    return expected;
  }
  expected.log =
      parameter_lines(paths) + version_lines + translation_listing(*table);
  TextReader input;
  open_bytes_reader(input, waypoints);
  TextWriter output;
  open_string_writer(output, expected.output);
  rewrite_waypoints(input, output, *table);
  return expected;
}

// The files of the work directory before the run.
struct Before {
  std::optional<std::string> translations;
  std::optional<std::string> waypoints;
  std::optional<std::string> output;
  bool translations_exist;
  bool input_exists;
  bool output_exists;
};

static void check_report(const RunPaths &paths,
                         const FatalErrorRaised &raised) {
  const std::string &message = raised.message;
  bool failure_text = raised.detail2 == "ios::failbit set" ||
                      raised.detail2 == "ios::badbit set";
  if (message == "Can't read") {
    require(raised.detail1 == paths.configuration_path && failure_text,
            "Can't read with other details", raised.detail1);
    return;
  }
  // The file named is the input or the output, as the run holds its path.
  if (message == "IO-Error with file") {
    require((raised.detail1 == "ios::failbit set" ||
             raised.detail1 == "ios::badbit set") &&
                (raised.detail2 == paths.input_path ||
                 raised.detail2 == paths.output_path),
            "IO-Error with other details", raised.detail1 + raised.detail2);
    return;
  }
  for (const PathReport &known : PATH_REPORTS) {
    if (message == known.message) {
      require(raised.detail1 == paths.*known.path && raised.detail2.empty(),
              "report with another path", message + raised.detail1);
      return;
    }
  }
  require((message == VERSION_REPORT || message == CAPACITY_REPORT) &&
              raised.detail1.empty() && raised.detail2.empty(),
          "unexpected report", message);
}

// Checks what a run that got past the command line leaves behind.
static void check_run(const RunPaths &paths, const Before &before,
                      const std::optional<FatalErrorRaised> &raised) {
  std::string report = raised ? raised->message : std::string();
  if (raised) {
    check_report(paths, *raised);
  }
  // A run that ends with a report leaves the output path as it was; only
  // the run log, where the output names it, has been written.
  if (raised && paths.output_path != paths.log_path) {
    require(read_file(paths.output_path) == before.output &&
                exists(paths.output_path) == before.output_exists,
            "the output path changed in a run that failed", report);
  }
  bool log_is_shared = paths.log_path == paths.input_path ||
                       paths.log_path == paths.configuration_path ||
                       paths.log_path == paths.output_path;
  if (log_is_shared) {
    return;
  }
  // A translation file that doesn't exist can't be read.
  require(before.translations_exist || report == "Can't read",
          "a missing translation file was read", report);
  if (!before.translations) {
    require(report == "Can't read", "run went on without a translation file",
            report);
    require_equal(read_file(paths.log_path).value_or("<none>"),
                  parameter_lines(paths), "run log after Can't read");
    return;
  }
  require(report != "Can't read", "Can't read with a readable file");
  ExpectedRun expected =
      run_in_memory(paths, *before.translations, before.waypoints.value_or(""));
  require(expected.reader_report.empty() || report == expected.reader_report,
          "the reader's report not given by the run", expected.reader_report);
  if (!expected.reader_report.empty()) {
    require_equal(read_file(paths.log_path).value_or("<none>"), expected.log,
                  "run log after the reader's report");
    return;
  }
  require_equal(read_file(paths.log_path).value_or("<none>"), expected.log,
                "run log");
  if (!before.input_exists) {
    require(report == "IO-Error with file", "run went on without an input file",
            report);
    require(before.output_exists || !exists(paths.output_path),
            "output file created although the input is missing");
    return;
  }
  if (!raised && before.waypoints) {
    require_equal(read_file(paths.output_path).value_or("<none>"),
                  expected.output,
                  "output file differs from the rewrite in "
                  "memory");
  }
}

// Calls report_finding when the work directory holds a file that is none of
// the run's (an unfinished output left behind, say).
static void require_only_files_of(const std::optional<RunPaths> &paths) {
  std::vector<std::string> known = {LOG_PATH, TRANSLATION_PATH, WAYPOINT_PATH};
  if (paths) {
    known.insert(known.end(), {paths->input_path, paths->output_path,
                               paths->configuration_path});
  }
  DIR *directory = opendir(".");
  if (!directory) {
    std::abort();
  }
  while (dirent *entry = readdir(directory)) {
    std::string name = entry->d_name;
    bool expected = name == "." || name == "..";
    for (const std::string &path : known) {
      expected = expected || name == path;
    }
    require(expected, "a file left behind", name);
  }
  closedir(directory);
}

static void run_in_work_directory(std::string_view input) {
  std::vector<std::string_view> parts = split_parts(input);
  std::vector<std::string> arguments = split_arguments(parts[0]);
  empty_work_directory();
  if (parts.size() > 1) {
    write_file(TRANSLATION_PATH, parts[1]);
  }
  if (parts.size() > 2) {
    write_file(WAYPOINT_PATH, parts[2]);
  }
  std::optional<RunPaths> paths;
  std::optional<FatalErrorRaised> rejected;
  try {
    paths = read_command_line(arguments);
  } catch (const FatalErrorRaised &raised) {
    rejected = raised;
  }
  Before before{};
  if (paths) {
    before.translations = read_file(paths->configuration_path);
    before.waypoints = read_file(paths->input_path);
    before.translations_exist = exists(paths->configuration_path);
    before.input_exists = exists(paths->input_path);
    before.output = read_file(paths->output_path);
    before.output_exists = exists(paths->output_path);
  }
  std::optional<FatalErrorRaised> raised;
  try {
    require(run_tool(arguments) == 0, "run_tool returned a status but 0");
  } catch (const FatalErrorRaised &report) {
    raised = report;
  }
  // No file but the run's own is left behind, whatever ended the run.
  require_only_files_of(paths);
  if (rejected) {
    require(raised && raised->message == rejected->message,
            "command line rejected differently in the run");
    // A rejected command line touches no file.
    require(!exists(LOG_PATH), "run log created for a rejected command line");
    return;
  }
  check_run(*paths, before, raised);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (work_directory.empty()) {
    make_work_directory();
  }
  int home = open(".", O_RDONLY | O_DIRECTORY);
  int first_free = lowest_free_descriptor();
  if (home < 0 || chdir(work_directory.c_str()) != 0) {
    std::perror(work_directory.c_str());
    std::abort();
  }
  run_in_work_directory(
      std::string_view(reinterpret_cast<const char *>(data), size));
  // Every file the run opened is closed again, on every way out.
  require(lowest_free_descriptor() == first_free, "a file is left open");
  if (fchdir(home) != 0) {
    std::abort();
  }
  close(home);
  return 0;
}
