// The corpus of real GPX files that some tests read, in the folder that the
// build names, and how such a test ends when the corpus is missing.
#pragma once
#include <gtest/gtest.h>

#include <string>

#if !defined(TARNWICK_CORPUS_DIR) || !defined(TARNWICK_REQUIRE_CORPUS)
#error "TARNWICK_CORPUS_DIR and TARNWICK_REQUIRE_CORPUS must name the corpus"
#endif

// Returns the path of `name` in the corpus folder: "gpx" holds the files that
// devices and programs wrote, "symbol-names.txt" the symbols they write.
inline std::string corpus_path(const std::string &name) {
  return std::string(TARNWICK_CORPUS_DIR) + "/" + name;
}

// Ends the running test, which needs the missing corpus file or folder
// `path`, naming it: as skipped, or as failed where the build requires the
// corpus.
#if TARNWICK_REQUIRE_CORPUS
#define CORPUS_MISSING(path)                                                   \
  FAIL() << "needs the corpus, not found: " << (path)                          \
         << " (the build requires it: TARNWICK_REQUIRE_CORPUS)"
#else
#define CORPUS_MISSING(path)                                                   \
  GTEST_SKIP() << "needs the corpus, not found: " << (path)
#endif
