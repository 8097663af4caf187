// A regular file's bytes read where the system maps them. A read error of
// such a file arrives as a signal, which text/abrupt_ends.h handles.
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

// Maps the `size` bytes of `file`, a regular file, into `mapped`. Returns
// false, leaving `mapped` empty, where the system maps no file (Windows
// builds read instead) or the mapping fails.
bool map_file(std::FILE *file, std::size_t size, MappedFile &mapped);

// Unmaps the file, if one is mapped.
void unmap_file(MappedFile &mapped);

// Tells the system that the whole pages among the mapping's bytes from
// `from` to `to` are done with, so that they no longer take memory; they
// stay readable. Returns where the next call should go on from.
std::size_t drop_mapped_bytes(MappedFile &mapped, std::size_t from,
                              std::size_t to);
