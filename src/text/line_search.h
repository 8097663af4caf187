// The searches of bytes just read for their line ends: the last LF, and the
// last LF that lacks the CR of a CR LF. Both search from the end, sixteen
// bytes at a time, and end at once where a line is short.
#pragma once
#include <cstddef>

// Returns one past the last LF in data[from, to), or `from` when there is
// none.
std::size_t last_line_end(const char *data, std::size_t from, std::size_t to);

// Returns one past the last LF in data[from, to) that no CR stands right
// before, or `from` when there is none. The byte before `from` is read as
// well when `from` is not `first`, the first byte that may be read; before
// that one there counts as no CR. In a file of LF line ends the search ends
// at once.
std::size_t after_last_bare_lf(const char *data, std::size_t first,
                               std::size_t from, std::size_t to);
