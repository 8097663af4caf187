// A regular file's bytes read where POSIX maps them.
#include "files/mapped_file.h"

#include <sys/mman.h>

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
