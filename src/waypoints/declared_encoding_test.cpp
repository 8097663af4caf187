// Tests of the declared encoding and of translations written as character
// references.
#include "waypoints/declared_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DeclaresOtherEncoding, ReadsTheDeclarationOnTheFirstLine) {
  struct Row {
    std::string first_line;
    bool other;
  };
  const std::vector<Row> rows = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>",
       true},
      {"<?xml version='1.0' encoding='windows-1252'?>", true},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><gpx>", true},
      {"<?xml version = \"1.0\" encoding = 'Latin1' ?>", true},
      {"<?xml\tversion=\"1.0\"\tencoding=\"ISO-8859-15\"?>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", false},
      {"<?xml version=\"1.0\" encoding='Utf8'?>", false},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
      {"<?xml version=\"1.0\"?>", false},
      {"<?xml version=\"1.0\" standalone=\"yes\"?>", false},
      {"<?xml version=\"1.0\" encoding=\"\"?>", false},
      {"<?xml version=\"1.0\" encoding=ISO-8859-1?>", false},
      {"<?xml version=\"1.0\"?><gpx encoding=\"ISO-8859-1\">", false},
      {"<?xml version=\"1.0\" xencoding=\"ISO-8859-1\"?>", false},
      {"<?xml-stylesheet encoding=\"ISO-8859-1\"?>", false},
      {" <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
      {"<gpx>", false},
      {"", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.first_line);
    EXPECT_EQ(declares_other_encoding(row.first_line), row.other);
  }
}

TEST(WithCharacterReferences, ReferencesEveryNonAsciiCharacterOfValidUtf8) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"Parkplatz", "Parkplatz"},
      {"", ""},
      {"\xC3\x9C"
       "bergang",
       "&#220;bergang"},
      {"Br\xC3\xBC"
       "cke & Stra\xC3\x9F"
       "e",
       "Br&#252;cke & Stra&#223;e"},
      {"\xE2\x82\xAC 5", "&#8364; 5"},
      {"\xF0\x9F\x8F\x95", "&#127957;"},
      {"\xF4\x8F\xBF\xBF", "&#1114111;"},
      // Not UTF-8: a table saved in the file's own encoding stays as it is.
      {"\xDC"
       "bergang",
       "\xDC"
       "bergang"},
      {"Br\xC3\xBC\xFC", "Br\xC3\xBC\xFC"},
      {"\xC0\xAF", "\xC0\xAF"},
      {"\xE0\x80\xAF", "\xE0\x80\xAF"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"cut \xE2\x82", "cut \xE2\x82"},
      {"\x80", "\x80"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(with_character_references(row.text), row.expected);
  }
}
