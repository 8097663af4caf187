// The searches of bytes just read for the last LF that lacks the CR of a CR
// LF, alone or with a byte 0x1A.
#include "text/line_search.h"

#include "text/line_rules.h"
#include "text/vector_code.h"

#if defined(TARNWICK_SSE2)
// The LFs among the sixteen bytes at `at` that no CR stands right before,
// and with END_TOO the bytes 0x1A, as bytes of 0xFF; it reads the byte
// before `at` too.
template <bool END_TOO> static inline __m128i wanted_at(const char *at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at - 1));
  __m128i bare = _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  if (END_TOO) {
    bare =
        _mm_or_si128(bare, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(END_OF_FILE)));
  }
  return bare;
}
#endif

// The search of after_last_bare_lf, and with END_TOO of
// after_last_bare_lf_or_end.
template <bool END_TOO>
static std::size_t after_last_wanted(const char *data, std::size_t first,
                                     std::size_t from, std::size_t to) {
#if defined(TARNWICK_SSE2)
  // Sixty-four bytes a round while none is found, as in a file of CR LF
  // line ends, then sixteen.
  for (; to >= from + 64 && to - 64 > first; to -= 64) {
    __m128i any =
        _mm_or_si128(_mm_or_si128(wanted_at<END_TOO>(data + to - 16),
                                  wanted_at<END_TOO>(data + to - 32)),
                     _mm_or_si128(wanted_at<END_TOO>(data + to - 48),
                                  wanted_at<END_TOO>(data + to - 64)));
    if (_mm_movemask_epi8(any) != 0) {
      break;
    }
  }
  for (; to >= from + 16 && to - 16 > first; to -= 16) {
    unsigned found = static_cast<unsigned>(
        _mm_movemask_epi8(wanted_at<END_TOO>(data + to - 16)));
    if (found != 0) {
      // One past the highest byte found among the sixteen.
      return to - 16 + 32 - static_cast<std::size_t>(__builtin_clz(found));
    }
  }
#endif
  for (; to > from; --to) {
    char c = data[to - 1];
    if ((c == '\n' && !(to - 1 > first && data[to - 2] == '\r')) ||
        (END_TOO && c == END_OF_FILE)) {
      return to;
    }
  }
  return to;
}

std::size_t after_last_bare_lf(const char *data, std::size_t first,
                               std::size_t from, std::size_t to) {
  return after_last_wanted<false>(data, first, from, to);
}

std::size_t after_last_bare_lf_or_end(const char *data, std::size_t first,
                                      std::size_t from, std::size_t to) {
  return after_last_wanted<true>(data, first, from, to);
}
