// The search for one byte in a text, sixteen bytes at a time, the same on
// every build: the C library's own search is a byte loop on some systems.
#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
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
#if defined(__SSE2__)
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
