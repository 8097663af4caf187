// The console on POSIX: standard error takes the bytes.
#include "files/console.h"

#include <iostream>

void write_console(const std::string &text) {
  std::cerr << text;
}
