// The console on Windows: a console window takes UTF-16, a file or a pipe the
// bytes.
#include "files/console.h"

#include "characters/utf16.h"

#include <iostream>

#include <windows.h>

void write_console(const std::string &text) {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (GetConsoleMode(console, &mode)) {
    std::wstring wide = wide_from_utf8(text);
    DWORD written;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
    return;
  }
  std::cerr << text;
}
