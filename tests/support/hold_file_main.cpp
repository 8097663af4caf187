// A Windows program that does to a file what another program in the same
// wine prefix may do while the tool runs, for the end-to-end cases of files
// that programs share:
//   tarnwick_hold_file PATH                holds PATH open, sharing its
//                                          reading and writing but not its
//                                          removal, as a viewer or an editor
//                                          may, until standard input ends
//   tarnwick_hold_file --link FROM TO      makes TO a second name of FROM,
//                                          a hard link
//   tarnwick_hold_file --append PATH TEXT  appends TEXT (UTF-8) to PATH,
//                                          sharing its reading, writing and
//                                          removal
// The first prints "held" once the file is held; the others print "linked"
// or "appended", or "error N" with the system's error code, and end with
// status 0 or 1.
#include <windows.h>

#include <cstdio>
#include <string>

// Prints what was done, or the system's error code, and gives the status.
static int done(BOOL succeeded, const char *what) {
  if (!succeeded) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::puts(what);
  return 0;
}

// `text` in UTF-8.
static std::string utf8_of(const wchar_t *text) {
  int size =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

// Appends `text` to the file `path`, as a program that adds to a log opens
// it: for appending only, sharing all, so that only the sharing of those
// who hold it open can refuse it.
static int append(const wchar_t *path, const wchar_t *text) {
  HANDLE file =
      CreateFileW(path, FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return done(FALSE, "");
  }
  std::string bytes = utf8_of(text);
  DWORD written = 0;
  BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                         &written, nullptr) &&
               written == bytes.size();
  DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return done(wrote, "appended");
}

// Holds the file `path` open until standard input ends.
static int hold(const wchar_t *path) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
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

int wmain(int argc, wchar_t **argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  if (argc == 4 && mode == L"--link") {
    return done(CreateHardLinkW(argv[3], argv[2], nullptr), "linked");
  }
  if (argc == 4 && mode == L"--append") {
    return append(argv[2], argv[3]);
  }
  if (argc == 2 && mode.rfind(L"--", 0) != 0) {
    return hold(argv[1]);
  }
  std::fputs("usage: tarnwick_hold_file PATH\n"
             "       tarnwick_hold_file --link FROM TO\n"
             "       tarnwick_hold_file --append PATH TEXT\n",
             stderr);
  return 2;
}
