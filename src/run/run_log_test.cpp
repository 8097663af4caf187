// Tests of run_log.
#include "run/run_log.h"

#include "support/test_files.h"
#include "translation/translation_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using Entries = std::vector<Translation>;

static TranslationTable table_of(const Entries &entries) {
  TranslationTable table;
  for (const Translation &entry : entries) {
    append_translation(table, entry);
  }
  return table;
}

// Writes the whole run log of a run with `paths` whose translation file holds
// `translation_file`, as the run driver does.
static std::string log_of_run(const RunPaths &paths,
                              const std::string &translation_file) {
  std::string log;
  TextWriter run_log;
  open_string_writer(run_log, log);
  write_parameter_lines(run_log, paths);
  TextReader reader;
  open_bytes_reader(reader, translation_file);
  TranslationTable table = read_translation_file(reader, run_log);
  write_translation_listing(run_log, table);
  return log;
}

static std::string listing_of(const TranslationTable &table) {
  std::string log;
  TextWriter run_log;
  open_string_writer(run_log, log);
  write_translation_listing(run_log, table);
  return log;
}

const RunPaths EXAMPLE_PATHS = {"C:\\gps\\tour.gpx", "C:\\gps\\tour_tnw.gpx",
                                "C:\\Tools\\tarnwick.csv", "C:\\tarnwick.log"};

TEST(RunLog, ReproducesTheExampleLog) {
  EXPECT_EQ(log_of_run(EXAMPLE_PATHS,
                       "#Version;1\nCampground,Camp\nDrinking Water,Water\n"),
            "Parameter: Input:  C:\\gps\\tour.gpx\r\n"
            "           Output: C:\\gps\\tour_tnw.gpx\r\n"
            "           Conf:   C:\\Tools\\tarnwick.csv\r\n"
            "Version:1\r\n"
            "Separator: ,;\r\n"
            "Translation:\r\n"
            "0 : Campground -> Camp\r\n"
            "1 : Drinking Water -> Water\r\n");
}

TEST(RunLog, WritesTheParameterLinesVerbatim) {
  struct Case {
    RunPaths paths;
    std::string expected;
  };
  const Case cases[] = {
      {{"in.gpx", "out.gpx", "my.csv", "tarnwick.log"},
       "Parameter: Input:  in.gpx\r\n"
       "           Output: out.gpx\r\n"
       "           Conf:   my.csv\r\n"},
      // An empty configuration path leaves the label alone, with its blanks.
      {{"in.gpx", "in_tnw.gpx", "", "tarnwick.log"},
       "Parameter: Input:  in.gpx\r\n"
       "           Output: in_tnw.gpx\r\n"
       "           Conf:   \r\n"},
      // Blanks, quotes and other bytes are neither trimmed nor quoted.
      {{" \"my tour\".gpx ", "C:\\a b\\\xC3\xBC.gpx\t", "-c", "x"},
       "Parameter: Input:   \"my tour\".gpx \r\n"
       "           Output: C:\\a b\\\xC3\xBC.gpx\t\r\n"
       "           Conf:   -c\r\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.paths.input_path);
    std::string log;
    TextWriter run_log;
    open_string_writer(run_log, log);
    write_parameter_lines(run_log, row.paths);
    EXPECT_EQ(log, row.expected);
  }
}

TEST(RunLog, LogsWhatTheTranslationFileDeclares) {
  const std::string parameters = "Parameter: Input:  i\r\n"
                                 "           Output: o\r\n"
                                 "           Conf:   c\r\n";
  struct Case {
    std::string file;
    std::string rest_of_log;
  };
  const Case cases[] = {
      {"Flag,Meeting point\nCampground,Camping\n",
       "Translation:\r\n0 : Flag -> Meeting point\r\n"
       "1 : Campground -> Camping\r\n"},
      {"#Version\nFlag,x\n", "Translation:\r\n0 : Flag -> x\r\n"},
      {"#Version 0\n", "Version:0\r\nSeparator: ,;\r\nTranslation:\r\n"},
      {"#Version;2\nPin, Red;x\n",
       "Version:2\r\nSeparator: ;\r\nTranslation:\r\n0 : Pin, Red -> x\r\n"},
      {"#Version,2\n", "Version:2\r\nSeparator: ,\r\nTranslation:\r\n"},
      {";only comments\nno separator\n\"open,quote\n", "Translation:\r\n"},
      {"", "Translation:\r\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(log_of_run({"i", "o", "c", "l"}, row.file),
              parameters + row.rest_of_log);
  }
}

TEST(RunLog, ListsEveryEntryAsItStands) {
  struct Case {
    Entries entries;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "Translation:\r\n"},
      {{{"Car", ""}}, "Translation:\r\n0 : Car -> \r\n"},
      {{{"", "Parking"}}, "Translation:\r\n0 :  -> Parking\r\n"},
      {{{"", ""}}, "Translation:\r\n0 :  -> \r\n"},
      {{{"Say \"hi\"", "  Parking, free  "}, {"a;b", "c\rd"}},
       "Translation:\r\n0 : Say \"hi\" ->   Parking, free  \r\n"
       "1 : a;b -> c\rd\r\n"},
      {{{"Flag", "A"}, {"Flag", "B"}},
       "Translation:\r\n0 : Flag -> A\r\n1 : Flag -> B\r\n"},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(listing_of(table_of(row.entries)), row.expected);
  }
}

TEST(RunLog, WritesIndexesWithAsManyDigitsAsTheyNeed) {
  const std::string listing =
      listing_of(table_of(Entries(MAX_TRANSLATIONS, {"s", "n"})));
  struct Row {
    std::size_t line; // counted from 0, "Translation:" first
    std::string text;
  };
  const Row rows[] = {
      {0, "Translation:"},    {1, "0 : s -> n"},    {10, "9 : s -> n"},
      {11, "10 : s -> n"},    {100, "99 : s -> n"}, {101, "100 : s -> n"},
      {1000, "999 : s -> n"}, {1001, ""},
  };
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < listing.size();) {
    std::size_t end = listing.find("\r\n", at);
    lines.push_back(listing.substr(at, end - at));
    at = end + 2;
  }
  lines.push_back("");
  ASSERT_EQ(lines.size(), 1002u);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(lines[row.line], row.text);
  }
}

TEST(RunLog, WritesNothingToALogThatCouldNotBeOpened) {
  const std::string path =
      testing::TempDir() + "tarnwick_no_such_dir/tarnwick.log";
  TextWriter run_log;
  open_text_writer(run_log, path);
  ASSERT_NE(run_log.state, 0u);
  TranslationTable table = table_of({{"Flag", "x"}});
  EXPECT_NO_THROW({
    write_parameter_lines(run_log, EXAMPLE_PATHS);
    TextReader reader;
    open_bytes_reader(reader, "#Version;1\nFlag,x\n");
    read_translation_file(reader, run_log);
    write_translation_listing(run_log, table);
    close_text_writer(run_log);
  });
  EXPECT_FALSE(std::ifstream(path).is_open());
}

TEST(RunLog, IgnoresWritesThatFail) {
  // A device that takes no byte: the buffer's first hand-over fails.
  const std::string path = "/dev/full";
  if (!std::ifstream(path).is_open()) {
    GTEST_SKIP() << path << " is not present";
  }
  TextWriter run_log;
  open_text_writer(run_log, path);
  ASSERT_EQ(run_log.state, 0u);
  TranslationTable table = table_of(
      {{std::string(200000, 's'), "n"}, {"t", std::string(200000, 'n')}});
  EXPECT_NO_THROW({
    write_parameter_lines(run_log, EXAMPLE_PATHS);
    write_translation_listing(run_log, table);
    write_translation_listing(run_log, table);
    TextReader reader;
    open_bytes_reader(reader, "#Version;1\n");
    read_translation_file(reader, run_log);
    close_text_writer(run_log);
  });
  EXPECT_NE(run_log.state & STATE_BAD, 0u);
}

// A run that is killed leaves a log of what it did: each block reaches the
// file when it is written, with no close.
TEST(RunLog, HandsEachBlockToTheSystem) {
  const std::string path = test_file_path("run_log");
  TextWriter run_log;
  open_text_writer(run_log, path);
  std::string expected = "Parameter: Input:  C:\\gps\\tour.gpx\r\n"
                         "           Output: C:\\gps\\tour_tnw.gpx\r\n"
                         "           Conf:   C:\\Tools\\tarnwick.csv\r\n";
  write_parameter_lines(run_log, EXAMPLE_PATHS);
  EXPECT_EQ(read_file(path), expected);
  TextReader reader;
  open_bytes_reader(reader, "#Version;1\n");
  read_translation_file(reader, run_log);
  expected += "Version:1\r\nSeparator: ,;\r\n";
  EXPECT_EQ(read_file(path), expected);
  write_translation_listing(run_log, table_of({{"Flag", "x"}}));
  expected += "Translation:\r\n0 : Flag -> x\r\n";
  EXPECT_EQ(read_file(path), expected);
  close_text_writer(run_log);
  EXPECT_EQ(read_file(path), expected);
  std::remove(path.c_str());
}
