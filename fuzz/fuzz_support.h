// Fuzz builds: the fatal_error that raises instead of ending the process, and
// the checks that report a finding.
#pragma once
#include <string>
#include <string_view>

// What a call of fatal_error reported; thrown in place of ending the process.
// It derives from nothing, so that no handler of the tool catches it.
struct FatalErrorRaised {
  std::string message;
  std::string detail1;
  std::string detail2;
};

// Returns how often print_usage has run since the process started.
int usage_text_count();

// Reports `what` with `detail` on standard error and aborts, which libFuzzer
// records as a finding with the input that caused it.
[[noreturn]] void report_finding(const char *what, std::string_view detail);

// Calls report_finding when `actual` differs from `expected`, showing both
// from the first byte where they part.
void require_equal(std::string_view actual, std::string_view expected,
                   const char *what);

// Calls report_finding when `holds` is false.
void require(bool holds, const char *what, std::string_view detail = {});

// Returns `bytes` as visible() shows them, cut after `limit` bytes, for
// reports.
std::string shown(std::string_view bytes, std::size_t limit = 600);
