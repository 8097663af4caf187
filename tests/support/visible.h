// Bytes shown so that a failing comparison can be read.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Returns `bytes` with CR, LF, 0x1A and NUL shown as <CR>, <LF>, <SUB> and
// <NUL>, and every other byte outside printable ASCII as \xNN.
inline std::string visible(std::string_view bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\n') {
      shown += "<LF>";
    } else if (c == '\x1a') {
      shown += "<SUB>";
    } else if (c == '\0') {
      shown += "<NUL>";
    } else if (byte < 0x20 || byte > 0x7E) {
      shown += "\\x";
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}
