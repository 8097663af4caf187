// Searching and copying bytes sixteen at a time, the same on every build:
// the C library's own search is a byte loop on some systems, and its copy
// takes its short ends a byte at a time.
#pragma once
#include "text/vector_code.h"

#include <cstddef>
#include <cstring>

#if defined(TARNWICK_SSE2)
// The places among the sixteen bytes at `at` that hold `byte`, as bits.
inline unsigned places_of_byte(const char *at, __m128i byte) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, byte)));
}
#endif

// Returns the offset of the first `byte` among the `size` bytes at `data`, or
// `size` when there is none.
inline std::size_t find_byte(const char *data, std::size_t size, char byte) {
  std::size_t i = 0;
#if defined(TARNWICK_SSE2)
  if (size >= 16) {
    __m128i wanted = _mm_set1_epi8(byte);
    // Sixty-four bytes a round while nothing is found, as in a long line.
    for (; i + 64 <= size; i += 64) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
      __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16));
      __m128i c =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 32));
      __m128i d =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 48));
      __m128i any = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(a, wanted), _mm_cmpeq_epi8(b, wanted)),
          _mm_or_si128(_mm_cmpeq_epi8(c, wanted), _mm_cmpeq_epi8(d, wanted)));
      if (_mm_movemask_epi8(any) != 0) {
        break;
      }
    }
    for (; i + 16 <= size; i += 16) {
      unsigned found = places_of_byte(data + i, wanted);
      if (found != 0) {
        return i + static_cast<std::size_t>(__builtin_ctz(found));
      }
    }
    // The last bytes are among the sixteen that end the text, some of which
    // were searched already.
    if (i < size) {
      std::size_t last = size - 16;
      unsigned found =
          places_of_byte(data + last, wanted) & (0xFFFFu << (i - last));
      return found != 0 ? last + static_cast<std::size_t>(__builtin_ctz(found))
                        : size;
    }
    return size;
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == byte) {
      return i;
    }
  }
  return size;
}

// Returns the offset of the `count`-th `byte` among the `size` bytes at
// `data`, `count` being at least 1, and sets `count` to 0; where there are
// fewer, returns `size` and takes those found off `count`.
inline std::size_t find_nth_byte(const char *data, std::size_t size, char byte,
                                 std::size_t &count) {
  std::size_t i = 0;
#if defined(TARNWICK_SSE2)
  __m128i wanted = _mm_set1_epi8(byte);
  for (; i + 16 <= size; i += 16) {
    for (unsigned found = places_of_byte(data + i, wanted); found != 0;
         found &= found - 1) {
      if (--count == 0) {
        return i + static_cast<std::size_t>(__builtin_ctz(found));
      }
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == byte && --count == 0) {
      return i;
    }
  }
  return size;
}

// Copies the `size` bytes at `from` to `to` in two moves of N bytes, which
// overlap where `size` is less than 2 * N; N <= `size`.
template <std::size_t N>
inline void copy_in_two(const char *from, std::size_t size, char *to) {
  std::memcpy(to, from, N);
  std::memcpy(to + size - N, from + size - N, N);
}

// Copies `size` bytes from `from` to `to`, which don't overlap: sixteen at a
// time, the last sixteen overlapping those before, and a short text in two
// moves. The texts of a waypoint are short, and a call costs as much as
// their copy.
inline void copy_bytes(const char *from, std::size_t size, char *to) {
  if (size > 32) {
#if defined(TARNWICK_SSE2)
    std::size_t i = 0;
    for (; i + 16 < size; i += 16) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i *>(to + i),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
    }
    std::memcpy(to + size - 16, from + size - 16, 16);
#else
    std::memcpy(to, from, size);
#endif
  } else if (size >= 16) {
    copy_in_two<16>(from, size, to);
  } else if (size >= 8) {
    copy_in_two<8>(from, size, to);
  } else if (size >= 4) {
    copy_in_two<4>(from, size, to);
  } else if (size >= 2) {
    copy_in_two<2>(from, size, to);
  } else if (size == 1) {
    *to = *from;
  }
}
