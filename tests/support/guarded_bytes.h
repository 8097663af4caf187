// Bytes between two pages that may not be read, so that a test sees at once
// a search or a copy that reads a byte before or behind its text.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#ifdef _WIN32
// The memory calls alone: the rest of windows.h would bring names such as
// `byte` into every test that includes this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// A page of bytes between two guard pages, which fault when they are read.
struct GuardedPage {
  char *start = nullptr; // the readable page
  std::size_t size = 0;

  GuardedPage();
  GuardedPage(const GuardedPage &) = delete;
  GuardedPage &operator=(const GuardedPage &) = delete;
  ~GuardedPage();

  // Returns a copy of `text` that ends where the readable page ends.
  std::string_view at_end(std::string_view text) {
    char *to = start + size - text.size();
    std::memcpy(to, text.data(), text.size());
    return std::string_view(to, text.size());
  }

  // Returns a copy of `text` that begins where the readable page begins.
  std::string_view at_start(std::string_view text) {
    std::memcpy(start, text.data(), text.size());
    return std::string_view(start, text.size());
  }
};

#ifdef _WIN32
inline GuardedPage::GuardedPage() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  size = system.dwPageSize;
  char *pages = static_cast<char *>(
      VirtualAlloc(nullptr, 3 * size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  DWORD old_protection;
  if (!pages ||
      !VirtualProtect(pages + size, size, PAGE_READWRITE, &old_protection)) {
    ADD_FAILURE() << "no guarded page";
    return;
  }
  start = pages + size;
}

inline GuardedPage::~GuardedPage() {
  if (start) {
    VirtualFree(start - size, 0, MEM_RELEASE);
  }
}
#else
inline GuardedPage::GuardedPage() {
  size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void *pages =
      mmap(nullptr, 3 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED || mprotect(static_cast<char *>(pages) + size, size,
                                      PROT_READ | PROT_WRITE) != 0) {
    ADD_FAILURE() << "no guarded page";
    return;
  }
  start = static_cast<char *>(pages) + size;
}

inline GuardedPage::~GuardedPage() {
  if (start) {
    munmap(start - size, 3 * size);
  }
}
#endif
