// The read error of a mapped input on POSIX, which arrives as SIGBUS: the
// run ends as a read error of its phase ends it.
#include "text/abrupt_ends.h"

#include "files/file_system.h"
#include "files/unfinished_file.h"

#include <csignal>

#include <unistd.h>

// The report, set ahead, since a handler can't build one.
static std::string read_error_report;

// Ends the run on a read error of a mapped file, as fatal_error would, with
// calls that a signal handler may make. It relies on two things: a writer
// counts bytes in its buffer only once they are copied there, so what it
// holds is whole wherever the read faulted; and the run log is handed to the
// system after each block, so that none of it waits in a buffer while a
// file is read.
static void end_on_read_error(int) {
  write_out_direct_writers_now();
  remove_run_files_now();
  write_to_descriptor(STDERR_FILENO, read_error_report.data(),
                      read_error_report.size());
  char answer;
  ssize_t answered = read(STDIN_FILENO, &answer, 1);
  (void)answered;
  _exit(1);
}

void set_read_error_report(const std::string &report) {
  static bool handler_set = false;
  read_error_report = report;
  if (!handler_set) {
    std::signal(SIGBUS, end_on_read_error);
    handler_set = true;
  }
}
