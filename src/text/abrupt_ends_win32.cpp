// The read error of a mapped input on Windows, which arrives as an
// exception: the run ends as a read error of its phase ends it.
#include "text/abrupt_ends.h"

#include "files/console.h"
#include "files/unfinished_file.h"

#include <cstdlib>
#include <iostream>

#include <windows.h>

// The report, set ahead, as on POSIX.
static std::string read_error_report;

// Tells whether `record` is a read error of a mapped file: an in-page error,
// or, as wine reports a page of a mapped file that another program cut
// off, an access violation of a read in a mapped view.
static bool is_mapped_read_error(const EXCEPTION_RECORD &record) {
  if (record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
    return true;
  }
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
      record.NumberParameters < 2 || record.ExceptionInformation[0] != 0) {
    return false;
  }
  MEMORY_BASIC_INFORMATION region;
  void *address = reinterpret_cast<void *>(record.ExceptionInformation[1]);
  return VirtualQuery(address, &region, sizeof region) != 0 &&
         region.Type == MEM_MAPPED;
}

// Ends the run on a read error of a mapped file, as fatal_error would. The
// exception arrives in the thread that read, in the middle of a read of the
// waypoint file: what a writer holds is whole, as a writer counts bytes in
// its buffer only once they are copied there.
static LONG WINAPI end_on_read_error(EXCEPTION_POINTERS *exception) {
  if (!is_mapped_read_error(*exception->ExceptionRecord)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  write_out_direct_writers_now();
  remove_run_files_now();
  write_console(read_error_report);
  std::cin.get();
  std::_Exit(1);
}

void set_read_error_report(const std::string &report) {
  static bool handler_set = false;
  read_error_report = report;
  if (!handler_set) {
    AddVectoredExceptionHandler(1, end_on_read_error);
    handler_set = true;
  }
}
