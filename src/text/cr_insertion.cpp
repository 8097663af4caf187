// The CRs that a written text gains before its LFs, put in as it is copied.
#include "text/cr_insertion.h"

#include "text/line_rules.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Tells whether the LF at `in[lf]` gets a CR put in before it: always, or
// with `keep_crs` only when it lacks the CR of a CR LF line end. `cr_before`
// tells whether the byte before `in` is a CR.
static bool needs_cr(const char *in, std::size_t lf, bool keep_crs,
                     bool cr_before) {
  return !keep_crs || !has_line_end_cr(in, lf, cr_before);
}

#if defined(__SSE2__)
// The LFs among the sixteen bytes at `in + at` that get a CR, as bits: the
// rule of needs_cr for sixteen bytes at once.
static unsigned line_feeds_needing_cr(const char *in, std::size_t at,
                                      bool keep_crs, bool cr_before) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
  unsigned lf = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  if (lf == 0 || !keep_crs) {
    return lf;
  }
  unsigned cr = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
  unsigned cr_first = has_line_end_cr(in, at, cr_before) ? 1u : 0u;
  return lf & ~(cr << 1 | cr_first);
}

// Copies the sixteen bytes at `in` to `out`.
static void copy_sixteen(const char *in, char *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(in)));
}
#endif

std::size_t length_needing_no_cr(const char *in, std::size_t count,
                                 bool keep_crs, bool cr_before) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    unsigned bare = line_feeds_needing_cr(in, i, keep_crs, cr_before);
    if (bare != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(bare));
    }
  }
#endif
  for (; i < count; ++i) {
    if (in[i] == '\n' && needs_cr(in, i, keep_crs, cr_before)) {
      return i;
    }
  }
  return count;
}

std::size_t copy_adding_crs(const char *in, std::size_t count, bool keep_crs,
                            bool cr_before, char *out) {
  char *o = out;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time. The stretches between LFs that get a CR are
  // copied sixteen bytes each, the surplus overwritten by the next copy; so
  // the loop stops 32 bytes before the end, where a copy would read beyond.
  for (; i + 32 <= count; i += 16) {
    std::size_t from = i;
    for (unsigned bare = line_feeds_needing_cr(in, i, keep_crs, cr_before);
         bare != 0; bare &= bare - 1) {
      std::size_t lf = i + static_cast<std::size_t>(__builtin_ctz(bare));
      copy_sixteen(in + from, o);
      o += lf - from;
      *o++ = '\r';
      from = lf;
    }
    copy_sixteen(in + from, o);
    o += i + 16 - from;
  }
#endif
  // The rest a stretch at a time, from one LF that gets a CR to the next.
  std::size_t run = i; // the first byte not yet copied
  while (const void *found = std::memchr(in + i, '\n', count - i)) {
    std::size_t lf =
        static_cast<std::size_t>(static_cast<const char *>(found) - in);
    i = lf + 1;
    if (!needs_cr(in, lf, keep_crs, cr_before)) {
      continue;
    }
    std::memcpy(o, in + run, lf - run);
    o += lf - run;
    *o++ = '\r';
    run = lf;
  }
  std::memcpy(o, in + run, count - run);
  o += count - run;
  return static_cast<std::size_t>(o - out);
}
