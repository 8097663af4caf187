// Tests of names carried between UTF-16 and UTF-8 both ways.
#include "characters/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs tables of paired wide and UTF-8 strings through utf8_from_wide and wide_from_utf8 and
// compares whole results. This first table is checked in both directions, so each row must survive
// the round trip, lone surrogates included. The second goes from bytes to wide only, since
// malformed bytes become U+FFFD and can't be recovered.
TEST(Utf8FromWide, CarriesEveryNameBothWays) {
  struct Row {
    std::wstring wide;
    std::string utf8;
  };
  // Literals are split where a hex digit follows an escape, which would otherwise swallow it. The
  // lone 0xD83D splits into bits 1101, 100000 and 111101, hence ED A0 BD.
  const std::vector<Row> rows = {
      {L"", ""},
      {L"C:\\gps\\tour.gpx", "C:\\gps\\tour.gpx"},
      {L"\x00e9", "\xc3\xa9"},
      {L"\x0141\x00f3"
       L"d\x017a",
       "\xc5\x81\xc3\xb3"
       "d\xc5\xba"},
      {L"\x6771\x4eac", "\xe6\x9d\xb1\xe4\xba\xac"},
      {L"\xd83d\xddfa", "\xf0\x9f\x97\xba"},
      {L"\x007f\x0080\x07ff\x0800\xffff",
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      // Lone surrogates, which a Windows file name may hold.
      {L"a\xd83d"
       L"b",
       "a\xed\xa0\xbd"
       "b"},
      {L"\xddfa", "\xed\xb7\xba"},
      {L"\xddfa\xd83d", "\xed\xb7\xba\xed\xa0\xbd"},
      // A high surrogate before a character above the surrogates is lone.
      {L"\xd83d\xe000", "\xed\xa0\xbd\xee\x80\x80"},
      {L"\xdbff\xffff", "\xed\xaf\xbf\xef\xbf\xbf"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.utf8);
    EXPECT_EQ(utf8_from_wide(row.wide), row.utf8);
    EXPECT_TRUE(wide_from_utf8(row.utf8) == row.wide);
  }
}

// Each offending byte gives its own U+FFFD and decoding resumes at the next byte, so the cut-off
// E6 9D gives two and the "a" after C3 survives.
TEST(WideFromUtf8, ReplacesBytesThatBeginNoSequence) {
  struct Row {
    std::string utf8;
    std::wstring wide;
  };
  const std::vector<Row> rows = {
      {"\xff", L"\xfffd"},
      {"a\x80"
       "b",
       L"a\xfffd"
       L"b"},
      {"\xc3", L"\xfffd"},
      {"\xc3"
       "a",
       L"\xfffd"
       L"a"},
      {"\xc0\xaf", L"\xfffd\xfffd"},
      {"\xe0\x80\xaf", L"\xfffd\xfffd\xfffd"},
      {"\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},
      {"\xe6\x9d", L"\xfffd\xfffd"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.utf8);
    EXPECT_TRUE(wide_from_utf8(row.utf8) == row.wide);
  }
}
