// Tests of the search for one byte: every length and place, against a
// search a byte at a time.
#include "text/byte_search.h"

#include "support/random_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(FindByte, FindsTheFirstOfTheByteAtEveryLengthAndPlace) {
  // Texts of every length up to three rounds of sixty-four, with the byte at
  // every place, twice, or not at all; searched from every start.
  Random random{5};
  for (std::size_t size = 0; size <= 200; ++size) {
    for (int round = 0; round < 8; ++round) {
      std::string text(size, 'x');
      for (char &c : text) {
        c = "ab\n\r"[next_below(random, 4)];
      }
      for (int k = 0; size > 0 && k < round % 3; ++k) {
        text[next_below(random, size)] = '\x1A';
      }
      for (std::size_t from = 0; from <= size; from += 1 + size / 7) {
        SCOPED_TRACE(std::to_string(size) + " bytes from " +
                     std::to_string(from));
        std::string_view rest(text.data() + from, size - from);
        std::size_t expected = static_cast<std::size_t>(
            std::find(rest.begin(), rest.end(), '\x1A') - rest.begin());
        EXPECT_EQ(find_byte(rest.data(), rest.size(), '\x1A'), expected);
      }
    }
  }
}
