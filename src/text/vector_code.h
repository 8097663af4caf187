// Whether the vector code is built: where the compiler offers SSE2, unless
// the portable build leaves it out (TARNWICK_PORTABLE), so that the loops
// that take a byte at a time, which on x86-64 see only the last few bytes of
// a text, run on every byte as on any other processor.
#pragma once

#if defined(__SSE2__) && !defined(TARNWICK_PORTABLE)
#define TARNWICK_SSE2 1
#include <emmintrin.h>
#endif
