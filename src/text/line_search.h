// The searches of bytes just read for the last LF that lacks the CR of a CR
// LF, alone or with a byte 0x1A. They search from the end, sixteen bytes at
// a time, and end at once where a line of LF line ends is.
#pragma once
#include <cstddef>

// Returns one past the last LF in data[from, to) that no CR stands right
// before, or `from` when there is none. The byte before `from` is read as
// well when `from` is not `first`, the first byte that may be read; before
// that one there counts as no CR. In a file of LF line ends the search ends
// at once.
std::size_t after_last_bare_lf(const char *data, std::size_t first,
                               std::size_t from, std::size_t to);

// Returns one past the last byte in data[from, to) that is an LF no CR
// stands right before or a byte 0x1A, or `from` when there is none; the
// bytes before `from` are read as after_last_bare_lf reads them. A chunk of
// CR LF line ends, or of none, is so looked at once for both.
std::size_t after_last_bare_lf_or_end(const char *data, std::size_t first,
                                      std::size_t from, std::size_t to);
