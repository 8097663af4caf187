// A complete output's bytes copied over the earlier file, on Windows:
// through the handles of both files.
#include "files/file_copy.h"

#include <vector>

#include <windows.h>

// Bytes copied or written at once.
static constexpr std::size_t COPY_BLOCK = 1024 * 1024;

// An OVERLAPPED that points a read or a write of a handle at `offset`.
static OVERLAPPED at_offset(std::size_t offset) {
  OVERLAPPED position = {};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(std::uint64_t{offset} >> 32);
  return position;
}

// Writes the `size` bytes at `bytes` to `file` from `offset` on. Returns
// false when it did not take them all.
static bool write_at(HANDLE file, const char *bytes, std::size_t size,
                     std::size_t offset) {
  while (size > 0) {
    OVERLAPPED position = at_offset(offset);
    DWORD part = size < COPY_BLOCK ? static_cast<DWORD>(size) : COPY_BLOCK;
    DWORD written = 0;
    if (!WriteFile(file, bytes, part, &written, &position) || written == 0) {
      return false;
    }
    bytes += written;
    size -= written;
    offset += written;
  }
  return true;
}

// Sets the end of `file` at `size` bytes.
static bool cut_at(HANDLE file, std::size_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool reserve_file_space(std::intptr_t file, std::size_t old_size,
                        std::size_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  if (size <= old_size) {
    return true;
  }
  // Zeros past the end take the room on every file system, where setting
  // the end of a file reserves it on some alone; the bytes before it are not
  // touched.
  std::vector<char> zeros(size - old_size < COPY_BLOCK ? size - old_size
                                                       : COPY_BLOCK);
  for (std::size_t at = old_size; at < size; at += zeros.size()) {
    std::size_t part = size - at < zeros.size() ? size - at : zeros.size();
    if (!write_at(handle, zeros.data(), part, at)) {
      cut_at(handle, old_size);
      return false;
    }
  }
  return true;
}

bool copy_file_over(std::intptr_t from, std::intptr_t to, std::size_t size) {
  HANDLE source = reinterpret_cast<HANDLE>(from);
  HANDLE target = reinterpret_cast<HANDLE>(to);
  std::vector<char> block(COPY_BLOCK);
  for (std::size_t done = 0; done < size;) {
    OVERLAPPED position = at_offset(done);
    DWORD wanted =
        size - done < COPY_BLOCK ? static_cast<DWORD>(size - done) : COPY_BLOCK;
    DWORD got = 0;
    if (!ReadFile(source, block.data(), wanted, &got, &position) || got == 0 ||
        !write_at(target, block.data(), got, done)) {
      return false;
    }
    done += got;
  }
  return cut_at(target, size) && FlushFileBuffers(target);
}
