// A Windows program that holds a file open, sharing its reading and writing
// but not its removal, as a viewer or an editor may, until its standard
// input ends: for the end-to-end cases of an output held open elsewhere.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) {
    std::fputs("usage: tarnwick_hold_file PATH\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "can't open the file: error %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(file);
  return 0;
}
