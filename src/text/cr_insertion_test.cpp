// Tests of the CR insertion: every length and place of CRs and LFs, against
// the rule written out byte by byte.
#include "text/cr_insertion.h"

#include "support/guarded_bytes.h"
#include "support/random_text.h"
#include "support/visible.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rule byte by byte: a CR before every LF, or with `keep_crs` before
// every LF that no CR stands right before.
static std::string with_crs(const std::string &text, bool keep_crs) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && !(keep_crs && i > 0 && text[i - 1] == '\r')) {
      result += '\r';
    }
    result += text[i];
  }
  return result;
}

static std::string copied(const std::string &text, bool keep_crs) {
  std::string out(2 * text.size() + COPY_SLACK, '?');
  out.resize(
      copy_adding_crs(text.data(), text.size(), keep_crs, false, out.data()));
  return out;
}

TEST(CopyAddingCrs, PutsInTheCrsOfTheRuleAtEveryLength) {
  const std::vector<std::string> pieces = {"\r", "\n", "\r\n", "x", "abcdefgh"};
  Random random{3};
  for (int i = 0; i < 3000; ++i) {
    std::string text = random_text(random, pieces, 40);
    SCOPED_TRACE(visible(text));
    for (bool keep_crs : {false, true}) {
      EXPECT_EQ(copied(text, keep_crs), with_crs(text, keep_crs));
      std::size_t clean =
          length_needing_no_cr(text.data(), text.size(), keep_crs, false);
      EXPECT_EQ(with_crs(text.substr(0, clean), keep_crs),
                text.substr(0, clean));
      if (clean < text.size()) {
        EXPECT_EQ(text[clean], '\n');
      }
    }
  }
}

TEST(CopyAddingCrs, TakesTheCrBeforeTheText) {
  std::string out(64, '?');
  out.resize(copy_adding_crs("\nx\n", 3, true, true, out.data()));
  EXPECT_EQ(out, "\nx\r\n");
  EXPECT_EQ(length_needing_no_cr("\nx\n", 3, true, true), 2u);
  EXPECT_EQ(length_needing_no_cr("\nx\n", 3, true, false), 0u);
}

TEST(CopyAddingCrs, ReadsNoByteBeyondItsText) {
  // Each text stands against a page that may not be read, behind it and in
  // front of it: a byte read beyond either end faults.
  GuardedPage page;
  Random random{4};
  for (std::size_t size = 0; size <= 100; ++size) {
    std::string text(size, 'x');
    for (char &c : text) {
      c = "\r\nx"[next_below(random, 3)];
    }
    SCOPED_TRACE(visible(text));
    for (bool keep_crs : {false, true}) {
      for (std::string_view guarded :
           {page.at_end(text), page.at_start(text)}) {
        std::string out(2 * size + COPY_SLACK, '?');
        out.resize(
            copy_adding_crs(guarded.data(), size, keep_crs, false, out.data()));
        EXPECT_EQ(out, with_crs(text, keep_crs));
        EXPECT_LE(length_needing_no_cr(guarded.data(), size, keep_crs, false),
                  size);
      }
    }
  }
}
