// Fuzz builds: the fatal_error that raises instead of ending the process, and
// the checks that report a finding.
#include "fuzz_support.h"

#include "support/visible.h"

#include "run/fatal_error.h"
#include "text/abrupt_ends.h"

#include <cstdio>
#include <cstdlib>

static int usage_texts = 0;

void fatal_error(const char *message, const char *detail1,
                 const char *detail2) {
  // As in the tool, the files keep what was written to them before the report.
  flush_open_text_writers();
  throw FatalErrorRaised{message, detail1, detail2};
}

// The usage text is only counted: printing it would slow the fuzzer down.
void print_usage(const std::string &) {
  ++usage_texts;
}

int usage_text_count() {
  return usage_texts;
}

void report_finding(const char *what, std::string_view detail) {
  std::fprintf(stderr, "FINDING: %s\n%s\n", what, shown(detail).c_str());
  std::abort();
}

void require(bool holds, const char *what, std::string_view detail) {
  if (!holds) {
    report_finding(what, detail);
  }
}

void require_equal(std::string_view actual, std::string_view expected,
                   const char *what) {
  if (actual == expected) {
    return;
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() &&
         actual[at] == expected[at]) {
    ++at;
  }
  std::fprintf(stderr, "FINDING: %s\nfirst difference at byte %zu\n", what, at);
  std::fprintf(stderr, "actual:   %s\n", shown(actual.substr(at)).c_str());
  std::fprintf(stderr, "expected: %s\n", shown(expected.substr(at)).c_str());
  std::abort();
}

std::string shown(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) {
    return visible(bytes);
  }
  return visible(bytes.substr(0, limit)) + "...";
}
