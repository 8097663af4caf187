// The wide encodings, UTF-16 and UTF-32, told by a file's first bytes.
#pragma once
#include <string_view>

// The wide encoding that a file's first bytes show.
enum class WideEncoding {
  NONE, // bytes the line rules can read: UTF-8, ASCII or another 8-bit code
  UTF16,
  UTF32
};

// Returns the wide encoding of a file that begins with `start`, its first
// four bytes (fewer for a shorter file): a byte order mark of UTF-16 or
// UTF-32, or a "<" in either without one. A file of 8-bit text that holds
// NUL bytes only later is none.
WideEncoding wide_encoding_of(std::string_view start);
