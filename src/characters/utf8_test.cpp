// Tests of the UTF-8 decoder and encoder.
#include "characters/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the decoder on single sequences, the validity test on whole texts, and the encoder by its
// exact bytes and by decoding them again. The surrogate form ED A0 80 is where the first two
// differ: decode_utf8 returns 3 for it, while is_valid_utf8 refuses the text.
TEST(DecodeUtf8, TakesWholeSequencesOnly) {
  struct Row {
    std::string text;
    std::size_t length; // 0: no sequence
    std::uint32_t code_point;
  };
  // E0 80 AF has the right shape but yields 0x2F, below the 0x800 that three bytes must reach; F4
  // 90 80 80 yields 0x110000.
  const std::vector<Row> rows = {
      {"A", 1, 0x41},
      {std::string("\0", 1), 1, 0},
      {"\xC3\x9C", 2, 0xDC},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x8F\x95", 4, 0x1F3D5},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xED\xA0\x80", 3, 0xD800}, // a surrogate's form: the caller decides
      {"\x80", 0, 0},
      {"\xC1\xBF", 0, 0},         // overlong
      {"\xE0\x80\xAF", 0, 0},     // overlong
      {"\xF0\x80\x80\xAF", 0, 0}, // overlong
      {"\xF4\x90\x80\x80", 0, 0}, // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xC3", 0, 0}, // cut short
      {"\xE2\x82", 0, 0},
      {"\xC3\x28", 0, 0}, // no continuation byte
      // A lead byte is no continuation byte, even where its high bit is set.
      {"\xDE\xF3", 0, 0},
      {"\xC3\xC3", 0, 0},
      {"\xE2\x82\xE2", 0, 0},
      {"\xF0\x9F\xF0\x95", 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    std::uint32_t code_point = 0;
    EXPECT_EQ(decode_utf8(row.text, 0, code_point), row.length);
    // decode_utf8 returns 0 before it assigns code_point, so the value means nothing in those
    // rows.
    if (row.length > 0) {
      EXPECT_EQ(code_point, row.code_point);
    }
  }
}

TEST(IsValidUtf8, TakesWholeSequencesThroughout) {
  struct Row {
    std::string text;
    bool valid;
  };
  // Some rows put a bad sequence after good text, which fails only if the scan goes on to the end.
  // The NUL row needs its explicit length, or the string would stop at "a".
  const std::vector<Row> rows = {
      {"", true},
      {"Parkplatz", true},
      {std::string("a\0b", 3), true},
      {"Br\xC3\xBC"
       "cke \xE2\x82\xAC \xF0\x9F\x8F\x95",
       true},
      {"\xDC"
       "bergang",
       false},
      {"Br\xC3\xBC\xFC", false},
      {"cut \xE2\x82", false},
      {"\xED\xA0\x80", false}, // a surrogate
      {"\xC0\xAF", false},
      {"\x80", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(is_valid_utf8(row.text), row.valid);
  }
}

TEST(AppendUtf8, WritesTheShortestSequenceThatDecodesBack) {
  struct Row {
    std::uint32_t code_point;
    std::string expected;
  };
  // The values sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000.
  const std::vector<Row> rows = {
      {0, std::string("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xDC, "\xC3\x9C"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.code_point);
    // The leading "x" shows that earlier text is kept, and makes the decoder start at an offset
    // other than 0.
    std::string text = "x";
    append_utf8(text, row.code_point);
    EXPECT_EQ(text, "x" + row.expected);
    std::uint32_t decoded = 0;
    EXPECT_EQ(decode_utf8(text, 1, decoded), row.expected.size());
    EXPECT_EQ(decoded, row.code_point);
  }
}
