// The CRs that a written text gains before its LFs, put in as it is copied.
#include "text/cr_insertion.h"

#include "text/bytes.h"
#include "text/line_rules.h"
#include "text/vector_code.h"

#include <cstring>

// Tells whether the LF at `in[lf]` gets a CR put in before it: always, or
// with `keep_crs` only when it lacks the CR of a CR LF line end. `cr_before`
// tells whether the byte before `in` is a CR.
static bool needs_cr(const char *in, std::size_t lf, bool keep_crs,
                     bool cr_before) {
  return !keep_crs || !has_line_end_cr(in, lf, cr_before);
}

#if defined(TARNWICK_SSE2)
// The places among the sixteen bytes at `at` that hold `byte`, as bits.
static inline unsigned places_of(const char *at, char byte) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

// The LFs among the sixteen bytes at `in + at` that get a CR, as bits: the
// rule of needs_cr for sixteen bytes at once. The byte before each is read
// from the sixteen bytes one place earlier, or for the text's first byte
// told by `cr_before`.
template <bool KEEP_CRS>
static inline unsigned line_feeds_needing_cr(const char *in, std::size_t at,
                                             bool cr_before) {
  unsigned lf = places_of(in + at, '\n');
  if (!KEEP_CRS || lf == 0) {
    return lf;
  }
  unsigned crs_before = at > 0 ? places_of(in + at - 1, '\r')
                               : places_of(in, '\r') << 1 | (cr_before ? 1 : 0);
  return lf & ~crs_before;
}

// Copies the sixteen bytes at `in` to `out`.
static void copy_sixteen(const char *in, char *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(in)));
}
#endif

template <bool KEEP_CRS>
static std::size_t length_needing_no_cr_as(const char *in, std::size_t count,
                                           bool cr_before) {
  std::size_t i = 0;
#if defined(TARNWICK_SSE2)
  for (; i + 16 <= count; i += 16) {
    unsigned bare = line_feeds_needing_cr<KEEP_CRS>(in, i, cr_before);
    if (bare != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(bare));
    }
  }
#endif
  for (; i < count; ++i) {
    if (in[i] == '\n' && needs_cr(in, i, KEEP_CRS, cr_before)) {
      return i;
    }
  }
  return count;
}

std::size_t length_needing_no_cr(const char *in, std::size_t count,
                                 bool keep_crs, bool cr_before) {
  return keep_crs ? length_needing_no_cr_as<true>(in, count, cr_before)
                  : length_needing_no_cr_as<false>(in, count, cr_before);
}

#if defined(TARNWICK_SSE2)
// Copies the bytes from `run` up to each LF among `bare`, bits of the
// sixteen places at `in + at`, with a CR before the LF. Returns where the
// next stretch begins; `o` moves behind what was written.
static std::size_t copy_to_each_lf(const char *in, std::size_t at,
                                   unsigned bare, std::size_t run, char *&o) {
  for (; bare != 0; bare &= bare - 1) {
    std::size_t lf = at + static_cast<std::size_t>(__builtin_ctz(bare));
    copy_bytes(in + run, lf - run, o);
    o += lf - run;
    *o++ = '\r';
    run = lf;
  }
  return run;
}
#endif

template <bool KEEP_CRS>
static std::size_t copy_adding_crs_as(const char *in, std::size_t count,
                                      bool cr_before, char *out) {
  char *o = out;
  std::size_t i = 0;
  std::size_t run = 0; // the first byte not yet copied
#if defined(TARNWICK_SSE2)
  // Sixteen bytes at a time. The stretches between LFs that get a CR are
  // copied sixteen bytes each, the surplus overwritten by the next copy; so
  // the loop stops 32 bytes before the end, where a copy would read beyond.
  for (; i + 32 <= count; i += 16) {
    std::size_t from = i;
    for (unsigned bare = line_feeds_needing_cr<KEEP_CRS>(in, i, cr_before);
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
  run = i;
  // The rest, fewer than 32 bytes, is searched sixteen bytes at a time too,
  // the last sixteen overlapping those searched before, and its stretches
  // are copied as long as they are.
  if (count - i >= 16) {
    run = copy_to_each_lf(
        in, i, line_feeds_needing_cr<KEEP_CRS>(in, i, cr_before), run, o);
    i += 16;
  }
  if (count >= 16 && i < count) {
    std::size_t last = count - 16;
    unsigned bare = line_feeds_needing_cr<KEEP_CRS>(in, last, cr_before) &
                    (0xFFFFu << (i - last));
    run = copy_to_each_lf(in, last, bare, run, o);
    i = count;
  }
#endif
  // A text shorter than sixteen bytes a byte at a time.
  for (; i < count; ++i) {
    if (in[i] != '\n' || !needs_cr(in, i, KEEP_CRS, cr_before)) {
      continue;
    }
    copy_bytes(in + run, i - run, o);
    o += i - run;
    *o++ = '\r';
    run = i;
  }
  copy_bytes(in + run, count - run, o);
  o += count - run;
  return static_cast<std::size_t>(o - out);
}

std::size_t copy_adding_crs(const char *in, std::size_t count, bool keep_crs,
                            bool cr_before, char *out) {
  return keep_crs ? copy_adding_crs_as<true>(in, count, cr_before, out)
                  : copy_adding_crs_as<false>(in, count, cr_before, out);
}
