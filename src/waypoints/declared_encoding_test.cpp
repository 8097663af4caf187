// Tests of the declared encoding, read over the file's first lines, and of
// translations written as the file takes them.
#include "waypoints/declared_encoding.h"

#include "support/visible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

// Reads the declaration at the start of `file` as the rewriter does, over
// blocks of `block` bytes, and tells whether it names another encoding.
static bool declared_other(std::string_view file, std::size_t block) {
  DeclarationSearch search;
  for (std::size_t held = std::min(block, file.size());;
       held = std::min(held + block, file.size())) {
    std::string_view text = file.substr(0, held);
    std::size_t end = find_declaration_end(text, search);
    if (end != std::string_view::npos) {
      return declares_other_encoding(text.substr(0, end));
    }
    if (held == file.size()) {
      return declares_other_encoding(text);
    }
  }
}

TEST(FindDeclarationEnd, EndsAtTheQuestionMarkAndGreaterThanOrTheNextTag) {
  const std::size_t UNTOLD = std::string_view::npos;
  struct Row {
    std::string text;
    std::size_t end;
  };
  const std::vector<Row> rows = {
      {"<?xml version='1.0'?><gpx>", 21},
      {"<?xml version='1.0'\n?>\n<gpx>", 22},
      {"<?xml version='1.0'\n<gpx>", 20},
      {"\xEF\xBB\xBF<?xml version='1.0'?>", 24},
      {"<?xml a='?' b='x'?>", 19},
      {"<gpx>", 0},
      {"\xEF\xBB\xBF<gpx>", 0},
      {"<?xml-stylesheet href='a'?>", 0},
      {"<?xml?>", 0},
      {"\xEF\xBBx", 0},
      {" <?xml version='1.0'?>", 0},
      // Text that ends before the end, or before the start is told.
      {"<?xml version='1.0'", UNTOLD},
      {"<?xml version='1.0'?", UNTOLD},
      {"<?xml ", UNTOLD},
      {"<?xml", UNTOLD},
      {"<?x", UNTOLD},
      {"\xEF\xBB\xBF", UNTOLD},
      {"\xEF", UNTOLD},
      {"", UNTOLD},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    DeclarationSearch search;
    EXPECT_EQ(find_declaration_end(row.text, search), row.end);
    // Searched on as the text grows a byte at a time, the end is the same.
    DeclarationSearch growing;
    std::size_t end = UNTOLD;
    for (std::size_t size = 0; size <= row.text.size() && end == UNTOLD;
         ++size) {
      end = find_declaration_end(std::string_view(row.text).substr(0, size),
                                 growing);
    }
    EXPECT_EQ(end, row.end);
  }
}

TEST(DeclaresOtherEncoding, ReadsTheDeclarationWholeOverItsLines) {
  struct Row {
    std::string file;
    bool other;
  };
  const std::vector<Row> rows = {
      // On one line.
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
      {"\n<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
      {"<gpx>", false},
      {"", false},
      // Over two and three lines, with either quote and either line end.
      {"<?xml version=\"1.0\"\nencoding=\"windows-1252\"?>\n<gpx>\n", true},
      {"<?xml version='1.0'\r\n  encoding='ISO-8859-1'?>\r\n<gpx>\r\n", true},
      {"<?xml version=\"1.0\"\n encoding=\"ISO-8859-1\"\n "
       "standalone=\"no\"?>\n",
       true},
      {"<?xml\nversion='1.0'\nencoding='Latin1'\n?>\n<gpx>\n", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"\r\nencoding=\"ISO-8859-1\"?>\r\n",
       true},
      {"<?xml version=\"1.0\"\nencoding=\"UTF-8\"?>\n<gpx>\n", false},
      {"<?xml version='1.0'\nstandalone='yes'\n?>\n<gpx>\n", false},
      // An encoding named behind the declaration's end doesn't count.
      {"<?xml version=\"1.0\"?>\n<!-- encoding=\"ISO-8859-1\" -->\n", false},
      {"<?xml version=\"1.0\"\n<!-- encoding=\"ISO-8859-1\" -->\n", false},
      {"<?xml version=\"1.0\"?> encoding=\"ISO-8859-1\"\n", false},
      // Without "?>" the declaration ends at the next "<", or with the file.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"\n<gpx>\n", true},
      {"<?xml version=\"1.0\"\nencoding=\"ISO-8859-1\"", true},
      {"<?xml version=\"1.0\"\nencoding=\"ISO-8859-1", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.file);
    // Read whole, and over blocks that end anywhere.
    for (std::size_t block = 1; block <= row.file.size() + 1; ++block) {
      SCOPED_TRACE(block);
      EXPECT_EQ(declared_other(row.file, block), row.other);
    }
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

TEST(NameForFile, TakesANameThatIsNotUtf8AsWindows1252) {
  struct Row {
    std::string name;
    std::string in_utf8_file;
    std::string in_latin1_file; // a file that declares another encoding
  };
  const std::vector<Row> rows = {
      // ASCII, and valid UTF-8, stay as they are.
      {"Parkplatz", "Parkplatz", "Parkplatz"},
      {"", "", ""},
      {"F&amp;G", "F&amp;G", "F&amp;G"},
      {"a\0b"s, "a\0b"s, "a\0b"s},
      {"\xC3\x9C"
       "bergang",
       "\xC3\x9C"
       "bergang",
       "&#220;bergang"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5", "&#8364; 5"},
      {"\xC5\xB8", "\xC5\xB8", "&#376;"},
      // Saved as ANSI: Windows-1252.
      {"\xDC"
       "bergang",
       "\xC3\x9C"
       "bergang",
       "&#220;bergang"},
      {"Br\xFC"
       "cke \x80 5",
       "Br\xC3\xBC"
       "cke \xE2\x82\xAC 5",
       "Br&#252;cke &#8364; 5"},
      {"\x9F", "\xC5\xB8", "&#376;"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       "&#129;&#141;&#143;&#144;&#157;"},
      {"Stra\xDF"
       "e\0"s,
       "Stra\xC3\x9F"
       "e\0"s,
       "Stra&#223;e\0"s},
      // Bytes of UTF-8 among others are Windows-1252 too.
      {"Br\xC3\xBC\xFC", "Br\xC3\x83\xC2\xBC\xC3\xBC", "Br&#195;&#188;&#252;"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "&#237;&#160;&#8364;"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.name));
    EXPECT_EQ(name_for_file(row.name, false), row.in_utf8_file);
    EXPECT_EQ(name_for_file(row.name, true), row.in_latin1_file);
    EXPECT_EQ(takes_name_as_it_is(row.name, false),
              row.in_utf8_file == row.name);
    EXPECT_EQ(takes_name_as_it_is(row.name, true),
              row.in_latin1_file == row.name);
  }
}
