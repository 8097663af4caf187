// Console reports: the one way a run stops with a message, and the usage
// text. The one header that every layer may include, since a condition that
// stops the run is reported where it is found.
#pragma once
#include <string>

// The console text of a report: `message`, `detail1` and `detail2`, each
// after a blank but the first, then the prompt on a line of its own.
inline std::string report_text(const char *message, const char *detail1,
                               const char *detail2) {
  return std::string(message) + ' ' + detail1 + ' ' + detail2 +
         "\nPress Return to exit\n";
}

// Writes the files' buffers out, prints `message`, `detail1` and `detail2`
// with the prompt, waits for one character on standard input and ends the
// process with status 1.
[[noreturn]] void fatal_error(const char *message, const char *detail1,
                              const char *detail2);

// Prints the banner, the licence notice and the usage text, which name the
// licence and the German manual as they lie seen from `program_path`, the
// path by which the program was started.
void print_usage(const std::string &program_path);
