// Tests of the Windows-1252 decoder.
#include "characters/windows_1252.h"

#include "characters/utf8.h"
#include "support/visible.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

TEST(Windows1252ToUtf8, DecodesEveryByteAsWindowsDoes) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {"Parkplatz", "Parkplatz"},
      {"a\0b"s, "a\0b"s},
      {"\xDC"
       "bergang",
       "\xC3\x9C"
       "bergang"},
      {"Stra\xDF"
       "e",
       "Stra\xC3\x9F"
       "e"},
      {"\x80 5", "\xE2\x82\xAC 5"},
      {"\x9F", "\xC5\xB8"},
      // The bytes the code page leaves undefined are control characters.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // A byte that would lead a UTF-8 sequence is a character of its own.
      {"\xC3\x9C", "\xC3\x83\xC5\x93"},
      // 0x80 to 0x9F, as Python's cp1252 codec and Windows decode them.
      {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
       "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
       "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6"
       "\xE2\x80\xA0\xE2\x80\xA1\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9"
       "\xC5\x92\xC2\x8D\xC5\xBD\xC2\x8F\xC2\x90\xE2\x80\x98\xE2\x80\x99"
       "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94"
       "\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC2\x9D\xC5\xBE"
       "\xC5\xB8"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.text));
    EXPECT_EQ(windows_1252_to_utf8(row.text), row.expected);
  }
}

TEST(Windows1252ToUtf8, GivesOneCharacterOfValidUtf8ForEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string utf8 =
        windows_1252_to_utf8(std::string(1, static_cast<char>(byte)));
    std::uint32_t code_point = 0;
    EXPECT_EQ(decode_utf8(utf8, 0, code_point), utf8.size());
    EXPECT_TRUE(is_valid_utf8(utf8));
    // From 0xA0 on, and below 0x80, a byte is the character of its number.
    if (byte < 0x80 || byte >= 0xA0) {
      EXPECT_EQ(code_point, static_cast<std::uint32_t>(byte));
    }
  }
}
