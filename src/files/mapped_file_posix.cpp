// A regular file's bytes read where POSIX maps them.
#include "files/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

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
