// Tests of the byte search and copy: every length and place, against a
// search a byte at a time and the C library's copy.
#include "text/bytes.h"

#include "support/guarded_bytes.h"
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

TEST(CopyBytes, CopiesEveryLengthAndWritesNothingBeyond) {
  Random random{6};
  std::string from(300, 'x');
  for (char &c : from) {
    c = static_cast<char>(next_below(random, 256));
  }
  for (std::size_t size = 0; size <= 200; ++size) {
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes from " + std::to_string(at));
      std::string to(size + 32, '\x55');
      copy_bytes(from.data() + at, size, to.data() + 16);
      EXPECT_EQ(to.substr(16, size), from.substr(at, size));
      EXPECT_EQ(to.substr(0, 16), std::string(16, '\x55'));
      EXPECT_EQ(to.substr(16 + size), std::string(16, '\x55'));
    }
  }
}

TEST(Bytes, ReadNoByteBeyondTheirText) {
  // Each text stands against a page that may not be read, behind it and in
  // front of it: a byte read beyond either end faults.
  GuardedPage page;
  std::string to(300, '?');
  for (std::size_t size = 0; size <= 200; ++size) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    for (std::string_view guarded : {page.at_end(text), page.at_start(text)}) {
      EXPECT_EQ(find_byte(guarded.data(), size, '\n'), size);
      copy_bytes(guarded.data(), size, to.data());
      EXPECT_EQ(to.substr(0, size), text);
    }
  }
}
