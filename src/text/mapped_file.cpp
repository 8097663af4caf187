// A regular file's bytes read where the system maps them, and the read
// error of such a file, which POSIX reports as SIGBUS instead of a failed
// read.
#include "text/mapped_file.h"

#include "text/file_system.h"
#include "text/text_writer.h"
#include "text/unfinished_file.h"

#ifndef _WIN32
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef _WIN32
MappedFile::~MappedFile() {}

bool map_file(std::FILE *, std::size_t, MappedFile &) {
  return false;
}

void unmap_file(MappedFile &) {}

std::size_t drop_mapped_bytes(MappedFile &, std::size_t from, std::size_t) {
  return from;
}

void set_read_error_report(const std::string &) {}
#else
MappedFile::~MappedFile() {
  unmap_file(*this);
}

bool map_file(std::FILE *file, std::size_t size, MappedFile &mapped) {
  void *start = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
  if (start == MAP_FAILED) {
    return false;
  }
  // The bytes are read once, front to back.
  madvise(start, size, MADV_SEQUENTIAL);
  mapped.start = static_cast<const char *>(start);
  mapped.size = size;
  return true;
}

void unmap_file(MappedFile &mapped) {
  if (mapped.start) {
    munmap(const_cast<char *>(mapped.start), mapped.size);
    mapped.start = nullptr;
    mapped.size = 0;
  }
}

std::size_t drop_mapped_bytes(MappedFile &mapped, std::size_t from,
                              std::size_t to) {
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The mapping begins on a page; `from` is where an earlier call stopped.
  std::size_t first = from - from % page;
  std::size_t last = to - to % page;
  if (mapped.start && last > first) {
    madvise(const_cast<char *>(mapped.start) + first, last - first,
            MADV_DONTNEED);
  }
  return last > first ? last : from;
}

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
#endif
