// The searches of bytes just read for their line ends: the last LF, and the
// last LF that lacks the CR of a CR LF.
#include "text/line_search.h"

#include "text/vector_code.h"

std::size_t last_line_end(const char *data, std::size_t from, std::size_t to) {
#if defined(TARNWICK_SSE2)
  for (; to >= from + 16; to -= 16) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + to - 16));
    unsigned lf = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    if (lf != 0) {
      // One past the highest LF among the sixteen.
      return to - 16 + 32 - static_cast<std::size_t>(__builtin_clz(lf));
    }
  }
#endif
  while (to > from && data[to - 1] != '\n') {
    --to;
  }
  return to;
}

#if defined(TARNWICK_SSE2)
// The LFs among the sixteen bytes at `at` that no CR stands right before, as
// bytes of 0xFF; it reads the byte before `at` too.
static inline __m128i bare_lfs_at(const char *at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at - 1));
  return _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')),
                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
}
#endif

std::size_t after_last_bare_lf(const char *data, std::size_t first,
                               std::size_t from, std::size_t to) {
#if defined(TARNWICK_SSE2)
  // Sixty-four bytes a round while none is found, as in a file of CR LF
  // line ends, then sixteen.
  for (; to >= from + 64 && to - 64 > first; to -= 64) {
    __m128i any = _mm_or_si128(
        _mm_or_si128(bare_lfs_at(data + to - 16), bare_lfs_at(data + to - 32)),
        _mm_or_si128(bare_lfs_at(data + to - 48), bare_lfs_at(data + to - 64)));
    if (_mm_movemask_epi8(any) != 0) {
      break;
    }
  }
  for (; to >= from + 16 && to - 16 > first; to -= 16) {
    unsigned bare =
        static_cast<unsigned>(_mm_movemask_epi8(bare_lfs_at(data + to - 16)));
    if (bare != 0) {
      // One past the highest bare LF among the sixteen.
      return to - 16 + 32 - static_cast<std::size_t>(__builtin_clz(bare));
    }
  }
#endif
  for (; to > from; --to) {
    if (data[to - 1] == '\n' && !(to - 1 > first && data[to - 2] == '\r')) {
      return to;
    }
  }
  return to;
}
