// Tests of the line loop on whole files and generated inputs: long lines
// through a file's blocks, blocks that end anywhere, real files of the
// corpus, and the plain steps as the model.
#include "waypoints/waypoint_rewriter.h"

#include "support/corpus.h"
#include "support/file_rewrites.h"
#include "support/line_ends.h"
#include "support/plain_steps.h"
#include "support/random_text.h"
#include "support/rewrites.h"
#include "support/tables.h"
#include "support/test_files.h"
#include "support/visible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace std::string_view_literals;

// Pieces in which every "<sym>" has its own "</sym>" and symbol text, so each
// symbol text found is one of the table's.
const std::vector<std::string> TIDY = split_pieces(
    "<wpt lat='1' lon='2'>|<wpt>|</wpt>|<wptx1:Ext>|<wpt/>|<name>|</name>|"
    "<name>A</name>|<name id='1'>N</name>|<name/>|</sym>|<sym>Flag</sym>|"
    "<sym> Campground\t</sym>|<sym></sym>|<sym>Cafe</sym>|<sym>F\tG</sym>|"
    "<rtept>|</rtept>|  |x|&amp;|\r|\0|\xC3\xA4|\n|\n|\n|\r\n|\r\n"sv);

// `output` without the texts that the rewriter inserts, where every
// translated name is "\x01", digits, "\x02" and the input holds neither byte.
static std::string remove_insertions(std::string output) {
  const std::string new_name = "\r\n<name>";
  for (std::size_t at = output.find('\x01'); at != std::string::npos;
       at = output.find('\x01', at)) {
    std::size_t end = output.find('\x02', at);
    if (output.compare(end + 1, 3, " / ") == 0) {
      output.erase(at, end + 4 - at);
      continue;
    }
    EXPECT_EQ(output.compare(end + 1, 7, "</name>"), 0);
    EXPECT_EQ(output.compare(at - new_name.size(), new_name.size(), new_name),
              0);
    at -= new_name.size();
    output.erase(at, end + 8 - at);
  }
  return output;
}

TEST(RewriteWaypoints, ReadsLongLinesFromAFileAsFromMemory) {
  // Lines longer than the reader's chunks, the waypoints cut at the end of
  // the input or by the lines that follow; from a regular file and from a
  // pipe, whose chunks of a long line hold no LF.
  std::string line = "<gpx>";
  std::size_t waypoints = 0;
  for (; line.size() < 700000; ++waypoints) {
    line += "<wpt lat='1' lon='2'><name>" + std::to_string(waypoints) +
            "</name><sym>Flag</sym></wpt>";
  }
  // A track on one line, longer than a chunk, with no waypoint start in its
  // first chunks: no part of it is a whole line until its LF is read.
  std::string track = "<gpx><trk>";
  while (track.size() < 600000) {
    track += "<trkpt lat='1' lon='2'><ele>1</ele></trkpt>";
  }
  struct Row {
    std::string input;
    std::size_t edits;
  };
  const std::vector<Row> rows = {
      {line, waypoints},
      {track + "</trk><wpt><name>A</name><sym>Flag</sym></wpt>\n</gpx>\n", 1},
      {line + "</gpx>\n", waypoints},
      {line + "\r\n<trk>\r\n</trk>\r\n" + line + "\n", 2 * waypoints},
      {"<wpt>\n" + line + "\n", waypoints},
  };
  for (const Row &row : rows) {
    for (Source source : every_source()) {
      SCOPED_TRACE(std::to_string(row.input.size()) + " bytes from a " +
                   (source == Source::PIPE ? "pipe" : "file"));
      std::string output = rewrite_file(row.input, example_table(), source);
      EXPECT_EQ(output, rewrite(row.input, example_table()));
      std::size_t edits = 0;
      for (std::size_t at = output.find("Meeting point / ");
           at != std::string::npos;
           at = output.find("Meeting point / ", at + 1)) {
        ++edits;
      }
      EXPECT_EQ(edits, row.edits);
    }
  }
}

TEST(RewriteWaypoints, AddsNothingButTheInsertedTexts) {
  // Every symbol text of these inputs is in the table, and every name in it
  // is marked, so the insertions can be taken out again.
  const TranslationTable table = make_table({{"Flag", "\x01"
                                                      "0\x02"},
                                             {"Campground", "\x01"
                                                            "1\x02"},
                                             {"", "\x01"
                                                  "2\x02"},
                                             {"Cafe", "\x01"
                                                      "3\x02"},
                                             {"F\tG", "\x01"
                                                      "4\x02"}});
  Random random{2024};
  std::size_t edited = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string input = random_text(random, TIDY, 40);
    SCOPED_TRACE(crlf(input));
    std::string output = rewrite(input, table);
    edited += output.find('\x01') != std::string::npos;
    EXPECT_EQ(remove_insertions(output), as_written(input));
  }
  // The inputs must exercise the edits, not only the copy.
  EXPECT_GT(edited, 200u);
}

TEST(RewriteWaypoints, AgreesWithThePlainStepsOnGeneratedInputs) {
  const TranslationTable table = make_table(
      {{"Flag", "Meeting point"}, {"Campground", "Camping"}, {"", "none"}});
  Random random{1};
  for (int i = 0; i < 3000; ++i) {
    std::string input = random_text(random, soup_pieces(), 50);
    SCOPED_TRACE(crlf(input));
    std::string expected = rewrite_plainly(input, table);
    EXPECT_EQ(rewrite(input, table), expected);
    // The reader's blocks may end anywhere.
    std::size_t block = 1 + next_below(random, 40);
    SCOPED_TRACE(block);
    EXPECT_EQ(rewrite(input, table, block), expected);
  }
}

// A waypoint's scan finds the tags of sixty-four bytes at once and notes
// whether they hold an LF, so that the steps of a block longer than that are
// counted as its lines end: a block begun behind text, or behind a cut, and
// closed without a symbol is settled two lines on, before the "<sym>" of the
// line after. Its first LF stands at every place of the first windows.
TEST(RewriteWaypoints, CountsTheLineEndsOfALongBlock) {
  const std::string rest = "\n" + std::string(70, 'z') +
                           "\n</wpt>\n<sym>Flag</sym></wpt>\n" +
                           std::string(200, ' ') + "\n";
  const TranslationTable table = example_table();
  for (std::size_t before = 0; before < 140; ++before) {
    for (const char *start : {"x<wpt>", "<wpt>A</wpt><wpt>"}) {
      const std::string input = start + std::string(before, 'y') + rest;
      SCOPED_TRACE(visible(input));
      EXPECT_EQ(rewrite(input, table), rewrite_plainly(input, table));
    }
  }
}

TEST(RewriteWaypoints, GivesTheSameBytesWhereverTheReadBlocksEnd) {
  // Every tag, CR LF, 0x1A and waypoint start of these inputs lies across a
  // block end at every offset, for blocks of one byte up to nine.
  const std::vector<std::string> inputs = {
      "<?xml version='1.0'?>\r\n<gpx>\r\n  <wpt lat='1' lon='2'>\r\n"
      "    <name>001</name>\r\n    <sym> Flag </sym>\r\n  </wpt>\r\n"
      "  <wpt lat='3' lon='4'>\r\n    <sym>Campground</sym>\r\n"
      "    <extensions><wptx1:E/></extensions>\r\n  </wpt>\r\n</gpx>\r\n",
      "<gpx><wpt lat='1'><name>A</name><sym>Flag</sym></wpt><wpt\t>"
      "<sym>Campground</sym></wpt><trk><name>T</name></trk></gpx>",
      "<gpx>\n<wpt>\n<name>A</name>\n<sym>Flag\r\nBlue</sym>\n</wpt>"
      "<wpt>\r<sym>Flag</sym>\n</wpt>\n<wpt\x1a>\n<sym>Flag</sym>\n",
      "  <wpt><name>A</name><sym>Flag</sym></wpt>\n"
      "  <wpt><sym>Campground</sym></wpt>\n",
  };
  const TranslationTable table = example_table();
  for (const std::string &input : inputs) {
    SCOPED_TRACE(visible(input));
    const std::string expected = rewrite_plainly(input, table);
    for (std::size_t block = 1; block <= 9; ++block) {
      SCOPED_TRACE(block);
      EXPECT_EQ(rewrite(input, table, block), expected);
    }
  }
}

// The GPX files of the corpus, or none when it is absent.
static std::vector<std::filesystem::path> corpus_files() {
  const std::filesystem::path corpus = corpus_path("gpx");
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(corpus)) {
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.path().extension() == ".gpx") {
        files.push_back(entry.path());
      }
    }
  }
  return files;
}

TEST(RewriteWaypoints, AgreesWithThePlainStepsOnRealFiles) {
  const std::vector<std::filesystem::path> files = corpus_files();
  if (files.empty()) {
    CORPUS_MISSING(corpus_path("gpx"));
  }
  const TranslationTable table = make_table({{"Flag, Blue", "Treffpunkt"},
                                             {"Waypoint", "Wegpunkt"},
                                             {"City (Small)", "Stadt"},
                                             {"Campground", "Zeltplatz"},
                                             {"Summit", "Gipfel"}});
  for (const std::filesystem::path &path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string input = read_file(path.string());
    EXPECT_EQ(rewrite_file(input, table), rewrite_plainly(input, table));
  }
}

TEST(RewriteWaypoints, EditsEveryWaypointWithASymbolOfTheDesktopExports) {
  // Desktop programs write "<wptx1:...>" extensions into every waypoint.
  const std::vector<std::filesystem::path> files = corpus_files();
  if (files.empty()) {
    CORPUS_MISSING(corpus_path("gpx"));
  }
  std::size_t exports = 0;
  for (const std::filesystem::path &path : files) {
    const std::string input = read_file(path.string());
    if (input.find("<wptx1:") == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(path.filename().string());
    ++exports;
    // Every symbol gets a marked name, so the edits can be counted.
    TranslationTable table;
    std::size_t with_symbol = 0;
    for (std::size_t wpt = input.find("<wpt "); wpt != std::string::npos;
         wpt = input.find("<wpt ", wpt + 1)) {
      std::size_t end = input.find("</wpt>", wpt);
      std::size_t sym = input.find("<sym>", wpt);
      std::size_t sym_end = input.find("</sym>", sym);
      if (sym >= end || sym_end >= end) {
        continue;
      }
      ++with_symbol;
      append_translation(
          table, Translation{input.substr(sym + 5, sym_end - sym - 5), "\x01"});
    }
    std::string output = rewrite_file(input, table);
    EXPECT_GT(with_symbol, 0u);
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(output.begin(), output.end(), '\x01')),
              with_symbol);
  }
  if (exports == 0) {
    GTEST_SKIP() << "no desktop export in the GPX corpus";
  }
}
