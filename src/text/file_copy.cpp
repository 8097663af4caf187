// A file's bytes copied over another file, which stays the same file with
// everything that the system keeps with it.
#include "text/file_copy.h"

#include "text/file_system.h"

#include <cerrno>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Bytes copied at once.
static constexpr std::size_t COPY_BLOCK = 1024 * 1024;

#ifdef _WIN32
static constexpr DWORD SHARE_ALL =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static bool copy_bytes(HANDLE source, HANDLE target) {
  std::vector<char> block(COPY_BLOCK);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, block.data(), static_cast<DWORD>(block.size()), &got,
                  nullptr)) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    DWORD written = 0;
    if (!WriteFile(target, block.data(), got, &written, nullptr) ||
        written != got) {
      return false;
    }
  }
}

bool copy_file_over(const std::string &from, const std::string &to) {
  HANDLE source =
      CreateFileW(wide_path(from).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    return false;
  }
  HANDLE target = CreateFileW(wide_path(to).c_str(), GENERIC_WRITE, SHARE_ALL,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  bool copied = target != INVALID_HANDLE_VALUE && SetEndOfFile(target) &&
                copy_bytes(source, target) && FlushFileBuffers(target);
  if (target != INVALID_HANDLE_VALUE) {
    CloseHandle(target);
  }
  CloseHandle(source);
  return copied;
}
#else
static bool copy_bytes(int source, int target) {
  std::vector<char> block(COPY_BLOCK);
  for (;;) {
    ssize_t got = read(source, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return got == 0;
    }
    if (!write_to_descriptor(target, block.data(),
                             static_cast<std::size_t>(got))) {
      return false;
    }
  }
}

bool copy_file_over(const std::string &from, const std::string &to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    return false;
  }
  int target = open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool copied = target >= 0 && copy_bytes(source, target) && fsync(target) == 0;
  if (target >= 0 && close(target) != 0) {
    copied = false;
  }
  close(source);
  return copied;
}
#endif
