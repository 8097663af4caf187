// The line rules of the Windows text-file convention, written once for every
// path that reads or writes lines: LF ends a line, a CR right before it
// belongs to the line end, and a byte 0x1A ends the file.
#pragma once
#include "text/bytes.h"

#include <cstddef>
#include <string>
#include <string_view>

// The byte that ends a text file: nothing behind it is read.
constexpr char END_OF_FILE = 0x1A;

// Returns how many of the `size` bytes at `bytes` come before the first
// 0x1A: all of them when there is none.
inline std::size_t before_end_of_file(const char *bytes, std::size_t size) {
  return find_byte(bytes, size, END_OF_FILE);
}

// Tells whether the LF at `bytes[lf]` has a CR right before it, the CR of
// a CR LF line end: dropped when a line is read, kept when it is written.
// `cr_before` tells whether the byte before `bytes` is a CR.
inline bool has_line_end_cr(const char *bytes, std::size_t lf, bool cr_before) {
  return lf > 0 ? bytes[lf - 1] == '\r' : cr_before;
}

// Returns `bytes`, lines as read with their line ends, as the lines read
// from them join up with LFs: the CR of every CR LF line end dropped.
inline std::string without_line_end_crs(std::string_view bytes) {
  std::string joined;
  joined.reserve(bytes.size());
  std::size_t run = 0; // the first byte not yet taken
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos;
       lf = bytes.find('\n', lf + 1)) {
    if (has_line_end_cr(bytes.data(), lf, false)) {
      joined.append(bytes.data() + run, lf - 1 - run);
      run = lf;
    }
  }
  joined.append(bytes.data() + run, bytes.size() - run);
  return joined;
}
