// A regular file's bytes read where Windows maps them: a view of a
// read-only mapping of the file, which the view keeps open.
#include "files/mapped_file.h"

#include <io.h>
#include <windows.h>

MappedFile::~MappedFile() {
  unmap_file(*this);
}

bool map_file(std::FILE *file, std::size_t size, MappedFile &mapped) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  ULARGE_INTEGER length;
  length.QuadPart = size;
  HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY,
                                      length.HighPart, length.LowPart, nullptr);
  if (!mapping) {
    return false;
  }
  void *start = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  CloseHandle(mapping);
  if (!start) {
    return false;
  }
  mapped.start = static_cast<const char *>(start);
  mapped.size = size;
  return true;
}

void unmap_file(MappedFile &mapped) {
  if (mapped.start) {
    UnmapViewOfFile(mapped.start);
    mapped.start = nullptr;
    mapped.size = 0;
  }
}
