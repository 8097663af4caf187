// A regular file's bytes read where the system maps them. A read error of
// such a file arrives as a signal (POSIX) or an exception (Windows), which
// text/abrupt_ends.h handles.
#pragma once
#include <cstddef>
#include <cstdio>

// A file's bytes mapped into memory, read-only; unmapped when taken down.
struct MappedFile {
  const char *start = nullptr;
  std::size_t size = 0;

  MappedFile() = default;
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;
  ~MappedFile();
};

// Maps the first `size` bytes of `file`, a regular file of that size at
// least, into `mapped`. Returns false, leaving `mapped` empty, where the
// mapping fails.
bool map_file(std::FILE *file, std::size_t size, MappedFile &mapped);

// Unmaps the file, if one is mapped.
void unmap_file(MappedFile &mapped);
