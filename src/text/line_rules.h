// The line rules of the Windows text-file convention, written once for every
// path that reads or writes lines: LF ends a line, a CR right before it
// belongs to the line end, and a byte 0x1A ends the file.
#pragma once
#include <cstddef>
#include <cstring>

// The byte that ends a text file: nothing behind it is read.
constexpr char END_OF_FILE = 0x1A;

// Returns how many of the `size` bytes at `bytes` come before the first
// 0x1A: all of them when there is none.
inline std::size_t before_end_of_file(const char *bytes, std::size_t size) {
  const void *stop = std::memchr(bytes, END_OF_FILE, size);
  return stop
             ? static_cast<std::size_t>(static_cast<const char *>(stop) - bytes)
             : size;
}

// Tells whether the LF at `bytes[lf]` has a CR right before it, the CR of
// a CR LF line end: dropped when a line is read, kept when it is written.
// `cr_before` tells whether the byte before `bytes` is a CR.
inline bool has_line_end_cr(const char *bytes, std::size_t lf, bool cr_before) {
  return lf > 0 ? bytes[lf - 1] == '\r' : cr_before;
}
