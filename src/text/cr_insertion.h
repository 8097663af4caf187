// The CRs that a written text gains before its LFs, put in as it is copied:
// before every LF, or with `keep_crs` only before every LF that lacks the CR
// of a CR LF line end, as held bytes are written. `cr_before` tells whether
// the byte before the text is a CR.
#pragma once
#include <cstddef>

// Bytes that copy_adding_crs may write behind its output, besides the CRs it
// puts in: it copies sixteen bytes where fewer are due.
constexpr std::size_t COPY_SLACK = 16;

// Returns how many of the `count` bytes at `in` come before the first LF
// that gets a CR.
std::size_t length_needing_no_cr(const char *in, std::size_t count,
                                 bool keep_crs, bool cr_before);

// Copies `count` bytes from `in` to `out` with a CR put in before every LF
// that gets one. Returns the number of bytes written, at most 2 * `count`;
// `out` must have room for COPY_SLACK bytes more.
std::size_t copy_adding_crs(const char *in, std::size_t count, bool keep_crs,
                            bool cr_before, char *out);
