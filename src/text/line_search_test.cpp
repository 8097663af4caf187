// Tests of the searches for bare LFs and bytes 0x1A: every length and place,
// against the same searches a byte at a time.
#include "text/line_search.h"

#include "support/guarded_bytes.h"
#include "support/random_text.h"
#include "support/visible.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// One past the last LF in text[from, to) that no CR stands right before,
// the byte before text[first] counting as no CR, or with `end_too` the last
// byte 0x1A if that comes later; or `from`.
static std::size_t after_last_bare_lf_bytewise(std::string_view text,
                                               std::size_t first,
                                               std::size_t from, std::size_t to,
                                               bool end_too) {
  for (; to > from; --to) {
    bool cr_before = to - 1 > first && text[to - 2] == '\r';
    if ((text[to - 1] == '\n' && !cr_before) ||
        (end_too && text[to - 1] == '\x1a')) {
      return to;
    }
  }
  return from;
}

TEST(LineSearch, AgreesWithTheSearchesAByteAtATime) {
  // Texts of CRs, LFs, bytes 0x1A and other bytes in runs of every length,
  // searched over every stretch, the vector loops, their ends and the byte
  // loops alike.
  Random random{12};
  const std::vector<std::string> pieces = {
      "\r", "\n", "\r\n", "x", std::string(40, 'y'), "\n\n", "\x1a"};
  for (std::size_t i = 0; i < 400; ++i) {
    std::string text = random_text(random, pieces, 12);
    SCOPED_TRACE(visible(text));
    for (std::size_t from = 0; from <= text.size(); from += 1 + i % 5) {
      for (std::size_t to = from; to <= text.size(); to += 1 + i % 3) {
        // The bytes before `from` may be read, or none of them.
        std::size_t first = i % 2 == 0 ? 0 : from;
        ASSERT_EQ(after_last_bare_lf(text.data(), first, from, to),
                  after_last_bare_lf_bytewise(text, first, from, to, false))
            << from << " to " << to << " first " << first;
        ASSERT_EQ(after_last_bare_lf_or_end(text.data(), first, from, to),
                  after_last_bare_lf_bytewise(text, first, from, to, true))
            << from << " to " << to << " first " << first;
      }
    }
  }
}

TEST(LineSearch, ReadsNoByteBeyondItsText) {
  // Each text stands against a page that may not be read, behind it and in
  // front of it: a byte read beyond either end faults.
  GuardedPage page;
  for (std::size_t size = 0; size <= 150; ++size) {
    std::string text = std::string(size, '\r');
    SCOPED_TRACE(size);
    for (std::string_view guarded : {page.at_end(text), page.at_start(text)}) {
      EXPECT_EQ(after_last_bare_lf(guarded.data(), 0, 0, size), 0u);
      EXPECT_EQ(after_last_bare_lf_or_end(guarded.data(), 0, 0, size), 0u);
    }
  }
}
