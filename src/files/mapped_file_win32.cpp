// Mapping on Windows, whose build reads its input instead: the mapping is
// never there, and the reader keeps a buffer of its own.
#include "files/mapped_file.h"

MappedFile::~MappedFile() {}

bool map_file(std::FILE *, std::size_t, MappedFile &) {
  return false;
}

void unmap_file(MappedFile &) {}

std::size_t drop_mapped_bytes(MappedFile &, std::size_t from, std::size_t) {
  return from;
}
