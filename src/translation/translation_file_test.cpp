// Tests of translation_file.
#include "translation/translation_file.h"

#include "support/corpus.h"
#include "support/test_files.h"
#include "support/visible.h"
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
const char NULL_DEVICE[] = "NUL";
#else
const char NULL_DEVICE[] = "/dev/null";
#endif

using Entries = std::vector<std::pair<std::string, std::string>>;

// What a reading gave: the table's entries and the run log's bytes.
struct Reading {
  Entries entries;
  std::string log;
};

static Reading read_from(TextReader &reader) {
  Reading reading;
  TextWriter log;
  open_string_writer(log, reading.log);
  TranslationTable table = read_translation_file(reader, log);
  for (int i = 0; i < table.count; ++i) {
    const Translation &entry = table.entries[static_cast<std::size_t>(i)];
    reading.entries.emplace_back(entry.symbol, entry.name);
  }
  return reading;
}

static Reading read_text(const std::string &bytes) {
  TextReader reader;
  open_bytes_reader(reader, std::string_view(bytes));
  return read_from(reader);
}

// Reads the file that holds `bytes` through a file reader, in blocks.
static Reading read_file_text(const std::string &bytes) {
  const std::string path = test_file_path("translations");
  write_file(path, bytes);
  TextReader reader;
  open_text_reader(reader, path);
  return read_from(reader);
}

// Reads `file` in a child process whose run log is a file that already holds
// "before\n", expects the run to end with `report`, and checks that the log
// then holds `log_after`.
static void expect_run_ends(const std::string &file, const std::string &report,
                            const std::string &log_after) {
  const std::string log_path = test_file_path("translation_file");
  EXPECT_EXIT(
      {
        ASSERT_NE(std::freopen(NULL_DEVICE, "r", stdin), nullptr);
        TextWriter log;
        open_text_writer(log, log_path);
        write_text(log, "before\n");
        TextReader reader;
        open_bytes_reader(reader, std::string_view(file));
        read_translation_file(reader, log);
      },
      testing::ExitedWithCode(1), report + "  \nPress Return to exit\n");
  EXPECT_EQ(read_file(log_path), log_after);
  std::remove(log_path.c_str());
}

const char VERSION_REPORT[] =
    "the csv-file has a version higher than this program, please update";

// A line's outcome: the one entry it gives, or none.
struct TranslationLineCase {
  std::string line;
  bool kept;
  std::string symbol;
  std::string name;
};

const TranslationLineCase TRANSLATION_LINE_CASES[] = {
    {"Summit,Peak", true, "Summit", "Peak"},
    {"Summit;Peak", true, "Summit", "Peak"},
    {"Summit  ,  Peak  ;more", true, "Summit", "Peak  "},
    {"\tSummit\t;\tPeak\t", true, "Summit", "Peak\t"},
    {"\"  Pin, Red  \" , Meeting point", true, "Pin, Red", "Meeting point"},
    {"Car,\"  Parking, free  \"", true, "Car", "  Parking, free  "},
    {"\"Say \"\"hi\"\"\",x", true, "Say \"hi\"", "x"},
    {"Car,\"Park \"\"P1\"\"\";extra", true, "Car", "Park \"P1\""},
    {"\"\"\"\",x", true, "\"", "x"},
    {"\"\",x", true, "", "x"},
    {"Car,\"\"", true, "Car", ""},
    {"Car,,Parking", true, "Car", ""},
    {"Car, ;Parking", true, "Car", ""},
    {"Car,", true, "Car", ""},
    {"Car,  \t ", true, "Car", ""},
    {",Parking", true, "", "Parking"},
    {" ;Car,Parking", true, "", "Car"},
    {"Ca\"r,Parking", true, "Ca\"r", "Parking"},
    {"a\"\"b,c\"\"d", true, "a\"\"b", "c\"\"d"},
    {"\"Car\"xyz,Parking", true, "Car", "Parking"},
    {"Car", false, "", ""},
    {"\"Car", false, "", ""},
    {"\"Car\"", false, "", ""},
    {"Car,\"Parking", false, "", ""},
    {";Car,Parking", false, "", ""},
    {"\";Car\",Parking", false, "", ""},
    {"", false, "", ""},
    {"  \t ", false, "", ""},
    // Further shapes of the same rules.
    {",", true, "", ""},
    {"Car  \t,Parking", true, "Car", "Parking"},
    {"\"Car  \"  ,x", true, "Car", "x"},
    {"\"  \",x", true, "", "x"},
    {"\"  ", false, "", ""},
    {"\"a\"\"\",x", true, "a\"", "x"},
    {"\"\"\"\"\"\",x", true, "\"\"", "x"},
    {"\" ;Car\",x", true, ";Car", "x"},
    {"\";", false, "", ""},
    {"x,\"a\"b;c", true, "x", "a"},
    {"x,  \"  b  \"  ", true, "x", "  b  "},
    {"x,\"a\"\"", false, "", ""},
    {"x,a\"b\" c", true, "x", "a\"b\" c"},
    {"Car;;Parking", true, "Car", ""},
    {"\"a,b\";\"c;d\"", true, "a,b", "c;d"},
    // A thousand doubled quotes: one more quote closes them, none leaves
    // the field open.
    {"\"" + std::string(2000, '"') + "\",x", true, std::string(1000, '"'), "x"},
    {"\"" + std::string(2000, '"') + ",x", false, "", ""},
    {"x,\"" + std::string(2000, '"') + "\"", true, "x", std::string(1000, '"')},
};

TEST(ReadTranslationFile, ReadsEachKindOfLine) {
  // Each line is read alone, with each of the line ends a file can have.
  const char *const endings[] = {"\n", "\r\n", ""};
  for (const TranslationLineCase &row : TRANSLATION_LINE_CASES) {
    for (const char *ending : endings) {
      SCOPED_TRACE(visible(row.line + ending));
      Reading reading = read_text(row.line + ending);
      Entries expected;
      if (row.kept) {
        expected.emplace_back(row.symbol, row.name);
      }
      EXPECT_EQ(reading.entries, expected);
      EXPECT_EQ(reading.log, "");
    }
  }
}

// A file's outcome: the run log's bytes and the table.
struct FileCase {
  std::string file;
  std::string log;
  Entries entries;
};

const std::string V2_SEMICOLON = "Version:2\r\nSeparator: ;\r\n";
const std::string V2_COMMA = "Version:2\r\nSeparator: ,\r\n";
const std::string V2_BOTH = "Version:2\r\nSeparator: ,;\r\n";
const std::string V1_BOTH = "Version:1\r\nSeparator: ,;\r\n";

const FileCase VERSION_CASES[] = {
    {"#Version;2\nPin, Red;Meeting point\na,b;c\n",
     V2_SEMICOLON,
     {{"Pin, Red", "Meeting point"}, {"a,b", "c"}}},
    {"#Version,2\nPin, Red;Meeting point\n",
     V2_COMMA,
     {{"Pin", "Red;Meeting point"}}},
    {"#Version 2;\nPin, Red;x\n", V2_BOTH, {{"Pin", "Red"}}},
    {"#Version 2\nPin, Red;x\n", V2_BOTH, {{"Pin", "Red"}}},
    {"#Version;1\nPin, Red;x\n", V1_BOTH, {{"Pin", "Red"}}},
    {"\"#Version\";\"2\"\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    {";#Version 2\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    {"x#Version;2\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    {"  #Version;2\n", "", {{"#Version", "2"}}},
    {"#version;2\n", "", {{"#version", "2"}}},
    {"1#Version;2\nPin, Red;x\n", V1_BOTH, {{"Pin", "Red"}}},
    {"#Version\n#Version;2\n", "", {{"#Version", "2"}}},
    {"#Version;\nPin, Red;x\n", "", {{"Pin", "Red"}}},
    {"#Version;2\n#Version;1\n", V2_SEMICOLON, {{"#Version", "1"}}},
    {"a;b\n#Version;2\nc,d;e\n", V2_SEMICOLON, {{"a", "b"}, {"c,d", "e"}}},
    {"#Version 0\n", "Version:0\r\nSeparator: ,;\r\n", {}},
    {"#Version 2.5\n", V2_BOTH, {}},
    {"#Version 02\n", V2_BOTH, {}},
    {"#Version;0000000000002\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    {"#Version 00000000000000000000000000000001\n", V1_BOTH, {}},
    // Of several separators before the number, the first counts.
    {"#Version;,2\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    {"#Version,;2\nPin, Red;x\n", V2_COMMA, {{"Pin", "Red;x"}}},
    {"#Version ;, ;,2\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
    // Lines that are skipped or are comments leave the flag set.
    {"Car\n;comment\n\n#Version;2\nPin, Red;x\n",
     V2_SEMICOLON,
     {{"Pin, Red", "x"}}},
};

TEST(ReadTranslationFile, TakesTheFirstVersionLine) {
  for (const FileCase &row : VERSION_CASES) {
    SCOPED_TRACE(visible(row.file));
    Reading reading = read_text(row.file);
    EXPECT_EQ(reading.log, row.log);
    EXPECT_EQ(reading.entries, row.entries);
  }
}

TEST(ReadTranslationFile, VersionAboveTwoEndsTheRunWithoutVersionLines) {
  // Numbers past 32 and 64 bits that would wrap round to 2 count as above 2.
  const char *const files[] = {
      "#Version 3\n",
      "#Version 12\n",
      "#Version;2147483648\n",
      "#Version;4294967298\n",
      "#Version;18446744073709551618\n",
      "#Version 0099999999999999999999999999999\n",
      "a,b\n#Version 3\nc,d\n",
  };
  for (const char *file : files) {
    SCOPED_TRACE(visible(file));
    expect_run_ends(file, VERSION_REPORT, "before\r\n");
  }
}

static std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "s" + std::to_string(i) + ",n" + std::to_string(i) + "\n";
  }
  return lines;
}

TEST(ReadTranslationFile, HoldsExactlyAThousandTranslations) {
  // Lines that give no entry may follow a full table.
  Reading reading =
      read_text(numbered_lines(MAX_TRANSLATIONS) + ";comment\nCar\n\n\"x,y\n");
  ASSERT_EQ(reading.entries.size(), 1000u);
  EXPECT_EQ(reading.entries.front(), Entries::value_type("s0", "n0"));
  EXPECT_EQ(reading.entries.back(), Entries::value_type("s999", "n999"));
}

TEST(ReadTranslationFile, ThousandAndFirstTranslationEndsTheRun) {
  expect_run_ends("#Version;1\n" + numbered_lines(MAX_TRANSLATIONS + 1),
                  "the csv-file has more than 1000 translations",
                  "before\r\n" + V1_BOTH);
}

TEST(ReadTranslationFile, ReadsLinesAsTextLines) {
  // CR LF and LF line ends, a missing last line end and a Ctrl-Z that ends
  // the file give the same table.
  const Entries expected = {{"Pin, Red", "x"}, {"a", "b"}};
  const char *const files[] = {
      "#Version;2\nPin, Red;x\na;b\n",
      "#Version;2\r\nPin, Red;x\r\na;b\r\n",
      "#Version;2\r\nPin, Red;x\na;b",
      "#Version;2\nPin, Red;x\na;b\n\x1A"
      "c;d\n",
      "#Version;2\nPin, Red;x\na;b\x1A;c\n",
  };
  for (const char *file : files) {
    SCOPED_TRACE(visible(file));
    Reading reading = read_text(file);
    EXPECT_EQ(reading.entries, expected);
    EXPECT_EQ(reading.log, V2_SEMICOLON);
  }
  // A CR that is not right before the LF is an ordinary byte.
  EXPECT_EQ(read_text("a\r,b\rc\r\n").entries, Entries({{"a\r", "b\rc"}}));
}

TEST(ReadTranslationFile, StopsAtCtrlZBeforeTheLastBlockOfAFile) {
  // Comment lines long enough to put the Ctrl-Z in a block before the last,
  // and translations behind it that must not be read.
  const std::string long_comment = ";" + std::string(300 * 1024, 'x') + "\n";
  const std::string behind = long_comment + "c;d\r\n";
  const FileCase cases[] = {
      {"#Version;2\na;b\x1A" + behind, V2_SEMICOLON, {{"a", "b"}}},
      {"#Version;2\n" + long_comment + "a;b\n\x1A" + behind,
       V2_SEMICOLON,
       {{"a", "b"}}},
  };
  for (const FileCase &row : cases) {
    SCOPED_TRACE(visible(row.file.substr(0, 20)));
    Reading reading = read_file_text(row.file);
    EXPECT_EQ(reading.log, row.log);
    EXPECT_EQ(reading.entries, row.entries);
  }
}

TEST(ReadTranslationFile, GivesAnEmptyTableForFilesWithoutTranslations) {
  const char *const files[] = {"", "\n\n", ";one\n;two\r\n\";three\n",
                               "Car\n\"Car\n"};
  for (const char *file : files) {
    SCOPED_TRACE(visible(file));
    Reading reading = read_text(file);
    EXPECT_TRUE(reading.entries.empty());
    EXPECT_EQ(reading.log, "");
  }
}

TEST(ReadTranslationFile, KeepsEveryLineInFileOrder) {
  Reading reading = read_text("Flag,A\nCamp,C\nFlag,B\n");
  EXPECT_EQ(reading.entries,
            Entries({{"Flag", "A"}, {"Camp", "C"}, {"Flag", "B"}}));
}

TEST(ReadTranslationFile, SkipsAByteOrderMarkAtTheStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  const FileCase cases[] = {
      {bom + "#Version;2\nPin, Red;x\n", V2_SEMICOLON, {{"Pin, Red", "x"}}},
      {bom + "Flag,Flagge\n", "", {{"Flag", "Flagge"}}},
      {bom + "\"Flag, Blue\",x\n", "", {{"Flag, Blue", "x"}}},
      {bom + ";comment\nFlag,x\n", "", {{"Flag", "x"}}},
      {bom, "", {}},
      {bom + "\r\n", "", {}},
      {"a,b\n" + bom + "Flag,x\n", "", {{"a", "b"}, {bom + "Flag", "x"}}},
      {"\n" + bom + "Flag,x\n", "", {{bom + "Flag", "x"}}},
      {bom + bom + "Flag,x\n", "", {{bom + "Flag", "x"}}},
      {"\xEF\xBB"
       "Flag,x\n",
       "",
       {{"\xEF\xBB"
         "Flag",
         "x"}}},
  };
  for (const FileCase &row : cases) {
    SCOPED_TRACE(visible(row.file));
    Reading reading = read_text(row.file);
    EXPECT_EQ(reading.log, row.log);
    EXPECT_EQ(reading.entries, row.entries);
  }
}

TEST(ReadTranslationFile, KeepsNulBytesInFields) {
  const char bytes[] = "a\0b,c\0d\n\0,\0\n\"\0\"\"\",\"\0\"\n";
  const std::string file(bytes, sizeof bytes - 1);
  Reading reading = read_text(file);
  EXPECT_EQ(reading.entries,
            Entries({{std::string("a\0b", 3), std::string("c\0d", 3)},
                     {std::string(1, '\0'), std::string(1, '\0')},
                     {std::string("\0\"", 2), std::string(1, '\0')}}));
}

TEST(ReadTranslationFile, ReadsLinesOfSomeMegabytes) {
  const std::size_t size = 4 * 1024 * 1024;
  const std::string pairs = std::string(size, '"');
  const std::string blanks = std::string(size, ' ');
  const std::string letters = std::string(size, 'a');
  const TranslationLineCase cases[] = {
      {"Big," + letters, true, "Big", letters},
      {letters + ";x", true, letters, "x"},
      {"x,\"" + pairs + "\"", true, "x", std::string(size / 2, '"')},
      {"\"" + pairs + ",x", false, "", ""},
      {blanks, false, "", ""},
      {blanks + "a" + blanks + ",b", true, "a", "b"},
      {"x," + blanks, true, "x", ""},
      {"\"" + blanks, false, "", ""},
      {"#Version" + letters, false, "", ""},
  };
  for (const TranslationLineCase &row : cases) {
    SCOPED_TRACE(visible(row.line.substr(0, 40)));
    Reading reading = read_text(row.line + "\n");
    ASSERT_EQ(reading.entries.size(), row.kept ? 1u : 0u);
    if (row.kept) {
      EXPECT_TRUE(reading.entries[0].first == row.symbol);
      EXPECT_TRUE(reading.entries[0].second == row.name);
    }
  }
}

// Checks what every entry looks like whatever the file held: a symbol never
// begins or ends with a blank, and no field holds a line feed or a Ctrl-Z.
static void expect_well_formed(const Entries &entries) {
  for (const auto &entry : entries) {
    const std::string &symbol = entry.first;
    if (!symbol.empty()) {
      EXPECT_NE(symbol.front(), ' ');
      EXPECT_NE(symbol.front(), '\t');
      EXPECT_NE(symbol.back(), ' ');
      EXPECT_NE(symbol.back(), '\t');
    }
    for (const std::string &field : {entry.first, entry.second}) {
      EXPECT_EQ(field.find('\n'), std::string::npos) << visible(field);
      EXPECT_EQ(field.find('\x1A'), std::string::npos) << visible(field);
    }
  }
}

TEST(ReadTranslationFile, ReadsBinaryBytesWithoutHarm) {
  std::mt19937 random(20240611);
  // Any bytes at all, and bytes drawn from those that mean something here;
  // short enough never to hold a thousand translations.
  const char meaningful_bytes[] = "\",; \t\r\n\0ab";
  const std::string meaningful(meaningful_bytes, sizeof meaningful_bytes - 1);
  for (int round = 0; round < 40; ++round) {
    std::string file;
    for (int i = 0; i < 5000; ++i) {
      std::uint32_t value = static_cast<std::uint32_t>(random());
      file += round % 2 == 0 ? static_cast<char>(value & 0xFF)
                             : meaningful[value % meaningful.size()];
    }
    SCOPED_TRACE(round);
    Reading reading = read_text(file);
    EXPECT_LE(reading.entries.size(), 1000u);
    expect_well_formed(reading.entries);
  }
}

TEST(ReadTranslationFile, ReadsEveryKnownSymbolName) {
  // The names that devices write, many holding ", ", quoted in one file and
  // separated by ";" alone in another.
  const std::string path = corpus_path("symbol-names.txt");
  std::ifstream names(path);
  if (!names) {
    CORPUS_MISSING(path);
  }
  Entries expected;
  std::string quoted;
  std::string version_2 = "#Version;2\n";
  std::string name;
  while (std::getline(names, name)) {
    if (name.empty() || name[0] == '#') {
      continue;
    }
    expected.emplace_back(name, "~" + name);
    quoted += "\"" + name + "\", \"~" + name + "\"\r\n";
    version_2 += name + ";~" + name + "\r\n";
  }
  ASSERT_GT(expected.size(), 100u);
  EXPECT_EQ(read_text(quoted).entries, expected);
  EXPECT_EQ(read_text(version_2).entries, expected);
}
