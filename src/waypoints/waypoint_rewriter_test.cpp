// Tests of the line loop: the worked layouts, the step transitions, real
// device and desktop files, and generated inputs against the plain steps.
#include "waypoints/waypoint_rewriter.h"

#include "support/corpus.h"
#include "support/line_ends.h"
#include "support/plain_steps.h"
#include "support/random_text.h"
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

namespace {

// The output for `input`, read from memory `block` bytes at a time.
std::string rewrite(std::string_view input, const TranslationTable &table,
                    std::size_t block = std::string_view::npos) {
  TextReader reader;
  open_bytes_reader(reader, input, block);
  std::string sink;
  TextWriter writer;
  open_string_writer(writer, sink);
  rewrite_waypoints(reader, writer, table);
  return sink;
}

// The output for `input` read from a file, through the reader's blocks.
std::string rewrite_file(const std::string &input,
                         const TranslationTable &table) {
  const std::string path = test_file_path("input.gpx");
  write_file(path, input);
  TextReader reader;
  open_text_reader(reader, path);
  std::string sink;
  TextWriter writer;
  open_string_writer(writer, sink);
  rewrite_waypoints(reader, writer, table);
  close_text_reader(reader);
  std::remove(path.c_str());
  return sink;
}

// Pieces in which every "<sym>" has its own "</sym>" and symbol text, so each
// symbol text found is one of the table's.
const std::vector<std::string> TIDY = split_pieces(
    "<wpt lat='1' lon='2'>|<wpt>|</wpt>|<wptx1:Ext>|<wpt/>|<name>|</name>|"
    "<name>A</name>|<name id='1'>N</name>|<name/>|</sym>|<sym>Flag</sym>|"
    "<sym> Campground\t</sym>|<sym></sym>|<sym>Cafe</sym>|<sym>F\tG</sym>|"
    "<rtept>|</rtept>|  |x|&amp;|\r|\0|\xC3\xA4|\n|\n|\n|\r\n|\r\n"sv);

// `output` without the texts that the rewriter inserts, where every
// translated name is "\x01", digits, "\x02" and the input holds neither byte.
std::string remove_insertions(std::string output) {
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

} // namespace

TEST(RewriteWaypoints, UsualLayout) {
  const std::string input = "<?xml version='1.0'?>\n"
                            "<gpx>\n"
                            "  <wpt lat='48.1' lon='11.5'>\n"
                            "    <name>001</name>\n"
                            "    <sym>Flag</sym>\n"
                            "  </wpt>\n"
                            "  <wpt lat='48.2' lon='11.6'>\n"
                            "    <sym> Campground </sym>\n"
                            "  </wpt>\n"
                            "  <wpt lat='48.3' lon='11.7'>\n"
                            "    <name>003</name>\n"
                            "    <sym>Restaurant</sym>\n"
                            "  </wpt>\n"
                            "</gpx>\n";
  const std::string expected = "<?xml version='1.0'?>\r\n"
                               "<gpx>\r\n"
                               "  <wpt lat='48.1' lon='11.5'>\r\n"
                               "    <name>Meeting point / 001</name>\r\n"
                               "    <sym>Flag</sym>\r\n"
                               "  </wpt>\r\n"
                               "  <wpt lat='48.2' lon='11.6'>\r\n"
                               "    <sym> Campground </sym>\r\n"
                               "  \r\n"
                               "<name>Camping</name></wpt>\r\n"
                               "  <wpt lat='48.3' lon='11.7'>\r\n"
                               "    <name>Restaurant / 003</name>\r\n"
                               "    <sym>Restaurant</sym>\r\n"
                               "  </wpt>\r\n"
                               "</gpx>\r\n";
  EXPECT_EQ(rewrite(input, example_table()), expected);
  EXPECT_EQ(rewrite(crlf(input), example_table()), expected);
}

TEST(RewriteWaypoints, SeveralWaypointsOnOneLine) {
  const std::string first = "<gpx><wpt lat='1' lon='2'><name>A</name>"
                            "<sym>Flag</sym></wpt><wpt lat='3' lon='4'>"
                            "<name>B</name><sym>Campground</sym></wpt></gpx>";
  const std::string edited_a = "<gpx><wpt lat='1' lon='2'><name>Meeting point"
                               " / A</name><sym>Flag</sym></wpt>"
                               "<wpt lat='3' lon='4'><name>";
  const std::string rest_b = "B</name><sym>Campground</sym></wpt></gpx>\r\n";
  const std::string edited = edited_a + "Camping / " + rest_b;
  EXPECT_EQ(rewrite(first + "\n<!-- end -->\n", example_table()),
            edited + "<!-- end -->\r\n");
  EXPECT_EQ(rewrite(first + "\n<!-- end -->\n\n", example_table()),
            edited + "<!-- end -->\r\n\r\n");
  // The first line alone, with or without its line end.
  EXPECT_EQ(rewrite(first + "\n", example_table()), edited);
  EXPECT_EQ(rewrite(first, example_table()), edited);
}

TEST(RewriteWaypoints, OneLineWaypointWithoutName) {
  EXPECT_EQ(
      rewrite("<wpt lat='1' lon='2'><sym>Flag</sym></wpt>\n", example_table()),
      "<wpt lat='1' lon='2'><sym>Flag</sym>\r\n"
      "<name>Meeting point</name></wpt>\r\n");
}

TEST(RewriteWaypoints, StepTransitions) {
  struct Row {
    const char *what;
    std::string input;
    std::string expected; // LF shown for CR LF
  };
  const std::string a = "<name>A</name><sym>Flag</sym>";
  const std::string a_edited = "<name>Meeting point / A</name><sym>Flag</sym>";
  const std::string b = "<name>B</name><sym>Campground</sym>";
  const std::string b_edited = "<name>Camping / B</name><sym>Campground</sym>";
  const std::vector<Row> rows = {
      {"outside, no <wpt", "<gpx>\n<trk>\n", "<gpx>\n<trk>\n"},
      {"outside, <wpt after the line start, then the end of the input",
       "  <wpt>" + a + "</wpt>\n", "  <wpt>" + a_edited + "</wpt>\n"},
      {"outside, <wpt after the line start, then a line",
       "  <wpt>" + a + "</wpt>\n</gpx>\n",
       "  <wpt>" + a_edited + "</wpt>\n</gpx>\n"},
      {"outside, line begins with <wpt, not closed", "<wpt>" + a + "\n",
       "<wpt>" + a + "\n"},
      {"outside, line begins with <wpt, closed", "<wpt>" + a + "</wpt> x\n",
       "<wpt>" + a_edited + "</wpt> x\n"},
      {"outside, closed without symbol: back outside",
       "<wpt><name>A</name></wpt>\n<wpt>" + b + "</wpt>\n",
       "<wpt><name>A</name></wpt>\n<wpt>" + b_edited + "</wpt>\n"},
      {"outside, line begins with <wpt, a second <wpt",
       "<wpt>" + a + "</wpt><wpt>" + b + "</wpt>\n",
       "<wpt>" + a_edited + "</wpt><wpt>" + b_edited + "</wpt>\n"},
      {"the waypoint cut off a line is looked at only in the next step",
       "<wpt>" + a + "</wpt><wpt></wpt>\n<sym>Flag</sym></wpt>\n",
       "<wpt>" + a_edited +
           "</wpt><wpt></wpt>\n<sym>Flag</sym>\n"
           "<name>Meeting point</name></wpt>\n"},
      {"outside, a second <wpt, then a line",
       "<wpt>" + a + "</wpt><wpt>" + b + "</wpt>\n\n",
       "<wpt>" + a_edited + "</wpt><wpt>" + b_edited + "</wpt>\n\n"},
      {"outside, a second <wpt cuts an unclosed waypoint",
       "<wpt>" + a + "<wpt>" + b + "</wpt>\n\n",
       "<wpt>" + a + "<wpt>" + b_edited + "</wpt>\n\n"},
      {"gathering, not closed, then closed",
       "<wpt>\n" + a + "\n\n</wpt> tail\n",
       "<wpt>\n" + a_edited + "\n\n</wpt> tail\n"},
      {"gathering, closed without symbol: back outside",
       "<wpt>\n<name>A</name>\n</wpt>\n<wpt>" + b + "</wpt>\n",
       "<wpt>\n<name>A</name>\n</wpt>\n<wpt>" + b_edited + "</wpt>\n"},
      {"gathering, a further <wpt cuts an unclosed waypoint",
       "<wpt>\n" + a + "\n<wpt>" + b + "</wpt>\n",
       "<wpt>\n" + a + "\n<wpt>" + b_edited + "</wpt>\n"},
      {"gathering, a further <wpt, then a line",
       "<wpt>\n" + a + "\n<wpt>" + b + "</wpt>\n<x>\n",
       "<wpt>\n" + a + "\n<wpt>" + b_edited + "</wpt>\n<x>\n"},
      {"gathering, a further <wpt behind the waypoint's end",
       "<wpt>\n" + a + "</wpt><wpt>" + b + "</wpt>\n",
       "<wpt>\n" + a_edited + "</wpt><wpt>" + b_edited + "</wpt>\n"},
      {"end of the input while gathering", "<wpt>\n" + a + "\n",
       "<wpt>\n" + a + "\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, example_table()), crlf(row.expected));
  }
}

TEST(RewriteWaypoints, EditsAndCopies) {
  struct Row {
    const char *what;
    std::string input;
    std::string expected; // LF shown for CR LF
  };
  const std::vector<Row> rows = {
      {"empty input", "", ""},
      {"no line end after the last line", "<gpx>\n</gpx>", "<gpx>\n</gpx>\n"},
      {"<sym> without </sym>", "<wpt><name>A</name><sym>Flag\n</wpt>\n",
       "<wpt><name>A</name><sym>Flag\n</wpt>\n"},
      {"no translation", "<wpt><name>3</name><sym>Restaurant</sym></wpt>\n",
       "<wpt><name>Restaurant / 3</name><sym>Restaurant</sym></wpt>\n"},
      {"blanks and tabs around the symbol",
       "<wpt><name>A</name><sym> \tCampground\t </sym></wpt>\n",
       "<wpt><name>Camping / A</name><sym> \tCampground\t </sym></wpt>\n"},
      {"case counts", "<wpt><name>A</name><sym>flag</sym></wpt>\n",
       "<wpt><name>flag / A</name><sym>flag</sym></wpt>\n"},
      {"blanks inside count",
       "<wpt><name>A</name><sym>Camp ground</sym></wpt>\n",
       "<wpt><name>Camp ground / A</name><sym>Camp ground</sym></wpt>\n"},
      {"empty symbol element", "<wpt><name>A</name><sym></sym></wpt>\n",
       "<wpt><name> / A</name><sym></sym></wpt>\n"},
      {"blank symbol element, no name", "<wpt><sym> \t </sym></wpt>\n",
       "<wpt><sym> \t </sym>\n<name></name></wpt>\n"},
      {"new name before an indented </wpt>",
       "<wpt>\n<sym>Flag</sym>\n  </wpt>\n",
       "<wpt>\n<sym>Flag</sym>\n  \n<name>Meeting point</name></wpt>\n"},
      {"new name before </wpt> at a line start",
       "<wpt>\n<sym>Flag</sym>\n</wpt>\n",
       "<wpt>\n<sym>Flag</sym>\n\n<name>Meeting point</name></wpt>\n"},
      {"a symbol over two lines keeps its line end",
       "<wpt><name>A</name><sym>Flag\nBlue</sym></wpt>\n",
       "<wpt><name>Flag\nBlue / A</name><sym>Flag\nBlue</sym></wpt>\n"},
      {"entities are not decoded",
       "<wpt><name>A</name><sym>Fish &amp; Game</sym></wpt>\n",
       "<wpt><name>Fish &amp; Game / A</name><sym>Fish &amp; Game</sym>"
       "</wpt>\n"},
      {"a name tag with attributes is no name",
       "<wpt><name id='1'>A</name><sym>Flag</sym></wpt>\n",
       "<wpt><name id='1'>A</name><sym>Flag</sym>\n"
       "<name>Meeting point</name></wpt>\n"},
      {"an empty-element name tag is no name",
       "<wpt><name/><sym>Flag</sym></wpt>\n",
       "<wpt><name/><sym>Flag</sym>\n<name>Meeting point</name></wpt>\n"},
      {"a later element's name on the same line is not the waypoint's",
       "<wpt><sym>Flag</sym></wpt><rte><name>R</name></rte>\n",
       "<wpt><sym>Flag</sym>\n<name>Meeting point</name></wpt>"
       "<rte><name>R</name></rte>\n"},
      {"no symbol, a route point's symbol behind </wpt>: not closed",
       "<wpt><name>A</name></wpt><rtept><sym>Flag</sym></rtept>\n<x>\n"
       "<wpt><name>B</name><sym>Flag</sym></wpt>\n</gpx>\n",
       "<wpt><name>A</name></wpt><rtept><sym>Flag</sym></rtept>\n<x>\n"
       "<wpt><name>Meeting point / B</name><sym>Flag</sym></wpt>\n</gpx>\n"},
      {"indented one-line waypoints, the last one on the last line",
       "  <wpt>"
       "<name>A</name><sym>Flag</sym></wpt>\n"
       "  <wpt><name>B</name><sym>Flag</sym></wpt>\n",
       "  <wpt><name>Meeting point / A</name><sym>Flag</sym></wpt>\n"
       "  <wpt><name>Meeting point / B</name><sym>Flag</sym></wpt>\n"},
      {"a self-closing waypoint gathers up to the next <wpt",
       "<wpt lat='1'/>\n<sym>Flag</sym>\n<x>\n"
       "<wpt><name>B</name><sym>Flag</sym></wpt>\n</gpx>\n",
       "<wpt lat='1'/>\n<sym>Flag</sym>\n<x>\n"
       "<wpt><name>Meeting point / B</name><sym>Flag</sym></wpt>\n</gpx>\n"},
      {"a stray </sym> before <sym> leaves </wpt> to be found from 4",
       "<wpt></wpt></sym>\n<sym>Flag\n<wpt><name>B</name><sym>Flag</sym>"
       "</wpt>\n",
       "<wpt></wpt></sym>\n<sym>Flag\n<wpt><name>Meeting point / B</name>"
       "<sym>Flag</sym></wpt>\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, example_table()), crlf(row.expected));
  }
}

TEST(RewriteWaypoints, PassesEveryOtherByteThrough) {
  struct Row {
    const char *what;
    std::string input;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"NUL and bytes above 127",
       "<wpt><name>\xC3\xA4\0\xFF</name><sym>Flag</sym></wpt>\n"s,
       "<wpt><name>Meeting point / \xC3\xA4\0\xFF</name><sym>Flag</sym>"
       "</wpt>\r\n"s},
      {"lone CRs stay", "a\rb\r\r\n\r", "a\rb\r\r\n\r\r\n"},
      {"a CR before </sym> is part of the symbol",
       "<wpt><name>A</name><sym>Flag\r</sym></wpt>\r\n",
       "<wpt><name>Flag\r / A</name><sym>Flag\r</sym></wpt>\r\n"},
      {"0x1A ends the input",
       "<wpt><name>A</name><sym>Flag</sym></wpt>\n<x\x1A>\n<y>\n",
       "<wpt><name>Meeting point / A</name><sym>Flag</sym></wpt>\r\n<x\r\n"},
      {"empty lines", "\n\r\n\n", "\r\n\r\n\r\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, example_table()), row.expected);
  }
}

TEST(RewriteWaypoints, TakesTheTablesOwnShapes) {
  const TranslationTable table = make_table({{"", "nothing"},
                                             {"Flag", ""},
                                             {"Fish &amp; Game", "F&G"},
                                             {"Flag\nBlue", "two lines"}});
  struct Row {
    std::string input;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"<wpt><name>A</name><sym> </sym></wpt>\n",
       "<wpt><name>nothing / A</name><sym> </sym></wpt>\r\n"},
      {"<wpt><name>A</name><sym>Flag</sym></wpt>\n",
       "<wpt><name> / A</name><sym>Flag</sym></wpt>\r\n"},
      {"<wpt><sym>Flag</sym></wpt>\n",
       "<wpt><sym>Flag</sym>\r\n<name></name></wpt>\r\n"},
      {"<wpt><name>A</name><sym>Fish &amp; Game</sym></wpt>\n",
       "<wpt><name>F&G / A</name><sym>Fish &amp; Game</sym></wpt>\r\n"},
      // A symbol element over two lines matches a symbol of two lines, with
      // either line end.
      {"<wpt><name>A</name><sym>Flag\r\nBlue</sym></wpt>\n",
       "<wpt><name>two lines / A</name><sym>Flag\r\nBlue</sym></wpt>\r\n"},
      {"<wpt><name>A</name><sym>Flag\nBlue</sym></wpt>\n",
       "<wpt><name>two lines / A</name><sym>Flag\r\nBlue</sym></wpt>\r\n"},
      {"<wpt><name>A</name><sym>Flag\r\nRed</sym></wpt>\n",
       "<wpt><name>Flag\r\nRed / A</name><sym>Flag\r\nRed</sym></wpt>\r\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(rewrite(row.input, table), row.expected);
  }
}

TEST(RewriteWaypoints, StartsAWaypointOnlyAtAWholeTagName) {
  struct Row {
    std::string after; // the bytes right after "<wpt"
    bool starts;
  };
  const std::vector<Row> rows = {
      {" lat='1'>", true}, {"\tlat='1'>", true}, {"\rlat='1'>", true},
      {"\n>", true},       {"\r\n>", true},      {">", true},
      {"/>", true},        {"x1:Ext>", false},   {"Ext>", false},
      {":x>", false},      {"-x>", false},       {std::string("\0>", 2), false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.after));
    // As a waypoint of its own, and where it would cut an open waypoint.
    const std::string alone =
        "<wpt" + row.after + "<name>A</name><sym>Flag</sym></wpt>\n";
    const std::string alone_edited = "<wpt" + row.after +
                                     "<name>Meeting point / A</name>"
                                     "<sym>Flag</sym></wpt>\n";
    EXPECT_EQ(rewrite(alone, example_table()),
              as_written(row.starts ? alone_edited : alone));
    const std::string open = "<wpt>\n<name>Z</name><sym>Flag</sym>\n";
    const std::string open_edited =
        "<wpt>\n<name>Meeting point / Z</name><sym>Flag</sym>\n";
    EXPECT_EQ(
        rewrite(open + alone, example_table()),
        as_written(row.starts ? open + alone_edited : open_edited + alone));
  }
  // At the end of the line or of the input "<wpt" is a whole tag name too.
  EXPECT_EQ(rewrite("<wpt\n<sym>Flag</sym></wpt>\n", example_table()),
            "<wpt\r\n<sym>Flag</sym>\r\n<name>Meeting point</name></wpt>\r\n");
  EXPECT_EQ(rewrite("<wpt>\n<sym>Flag</sym><wpt", example_table()),
            "<wpt>\r\n<sym>Flag</sym><wpt\r\n");
}

TEST(RewriteWaypoints, EditsTheLayoutsOfDevicesAndDesktopPrograms) {
  struct Row {
    const char *what;
    std::string input;
    std::string expected; // LF shown for CR LF
  };
  const std::string extensions =
      "<extensions><gpxx:WaypointExtension><gpxx:DisplayMode>SymbolAndName"
      "</gpxx:DisplayMode></gpxx:WaypointExtension><wptx1:WaypointExtension>"
      "<wptx1:Samples>1</wptx1:Samples></wptx1:WaypointExtension>"
      "</extensions>";
  const std::string track = "<trk><name>T</name><trkseg><trkpt lat='1' "
                            "lon='2'><sym>Flag</sym></trkpt></trkseg></trk>";
  const std::string a = "<wpt lat='1' lon='2'><name>A</name>"
                        "<sym>Flag</sym>";
  const std::string a_edited = "<wpt lat='1' lon='2'><name>Meeting point / "
                               "A</name><sym>Flag</sym>";
  const std::string b = "<wpt lat='3' lon='4'><sym>Campground</sym>";
  const std::string b_edited = b + "\n<name>Camping</name>";
  const std::vector<Row> rows = {
      {"a desktop export, one element a line",
       "<gpx>\n  <wpt lat='1' lon='2'>\n    <name>A</name>\n"
       "    <sym>Flag</sym>\n    <extensions>\n"
       "      <wptx1:WaypointExtension>\n"
       "        <wptx1:Proximity>50</wptx1:Proximity>\n"
       "      </wptx1:WaypointExtension>\n    </extensions>\n  </wpt>\n"
       "</gpx>\n",
       "<gpx>\n  <wpt lat='1' lon='2'>\n    <name>Meeting point / A</name>\n"
       "    <sym>Flag</sym>\n    <extensions>\n"
       "      <wptx1:WaypointExtension>\n"
       "        <wptx1:Proximity>50</wptx1:Proximity>\n"
       "      </wptx1:WaypointExtension>\n    </extensions>\n  </wpt>\n"
       "</gpx>\n"},
      {"a desktop export on one line",
       "<gpx>" + a + extensions + "</wpt>" + b + extensions + "</wpt></gpx>\n",
       "<gpx>" + a_edited + extensions + "</wpt>" + b + extensions +
           "\n<name>Camping</name></wpt></gpx>\n"},
      {"a handheld's one-line file without a line end",
       "<gpx>" + a + "</wpt>" + b + "</wpt>" + track + "</gpx>",
       "<gpx>" + a_edited + "</wpt>" + b_edited + "</wpt>" + track +
           "</gpx>\n"},
      {"a handheld's one-line file with a line end",
       "<gpx>" + a + "</wpt>" + b + "</wpt>" + track + "</gpx>\n",
       "<gpx>" + a_edited + "</wpt>" + b_edited + "</wpt>" + track +
           "</gpx>\n"},
      {"an unclosed last waypoint on the line",
       "<gpx>" + a + "</wpt>" + b + "</gpx>\n",
       "<gpx>" + a_edited + "</wpt>" + b + "</gpx>\n"},
      {"a nameless waypoint before a named route point",
       "<gpx>" + b +
           "</wpt><rte><name>R</name><rtept lat='5' lon='6'>"
           "<name>P</name></rtept></rte></gpx>\n",
       "<gpx>" + b_edited +
           "</wpt><rte><name>R</name><rtept lat='5' "
           "lon='6'><name>P</name></rtept></rte></gpx>\n"},
      {"a nameless waypoint before a named track",
       "<gpx>" + b + "</wpt>" + track + "</gpx>\n",
       "<gpx>" + b_edited + "</wpt>" + track + "</gpx>\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, example_table()), crlf(row.expected));
  }
}

TEST(RewriteWaypoints, WritesTranslationsForTheFilesDeclaredEncoding) {
  const TranslationTable table = make_table({{"Crossing", "\xC3\x9C"
                                                          "bergang"},
                                             {"Latin", "\xDC"
                                                       "bergang"}});
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Row {
    const char *what;
    std::string input;
    std::string expected; // LF shown for CR LF
  };
  const std::vector<Row> rows = {
      {"a UTF-8 translation in an ISO-8859-1 file",
       latin1 + "<wpt><name>1</name><sym>Crossing</sym></wpt>\n",
       latin1 + "<wpt><name>&#220;bergang / 1</name><sym>Crossing</sym>"
                "</wpt>\n"},
      {"a new name element", latin1 + "<wpt><sym>Crossing</sym></wpt>\n",
       latin1 + "<wpt><sym>Crossing</sym>\n<name>&#220;bergang</name></wpt>\n"},
      {"a translation saved in the file's own encoding",
       latin1 + "<wpt><name>1</name><sym>Latin</sym></wpt>\n",
       latin1 + "<wpt><name>\xDC"
                "bergang / 1</name><sym>Latin</sym></wpt>\n"},
      {"the symbol itself, from the file",
       latin1 + "<wpt><name>1</name><sym>Stra\xDF"
                "e</sym></wpt>\n",
       latin1 + "<wpt><name>Stra\xDF"
                "e / 1</name><sym>Stra\xDF"
                "e</sym></wpt>\n"},
      {"a UTF-8 file", utf8 + "<wpt><name>1</name><sym>Crossing</sym></wpt>\n",
       utf8 + "<wpt><name>\xC3\x9C"
              "bergang / 1</name><sym>Crossing</sym></wpt>\n"},
      {"a one-line file with its declaration",
       "<?xml version='1.0' encoding='windows-1252'?><gpx><wpt><name>1</name>"
       "<sym>Crossing</sym></wpt></gpx>",
       "<?xml version='1.0' encoding='windows-1252'?><gpx><wpt><name>"
       "&#220;bergang / 1</name><sym>Crossing</sym></wpt></gpx>\n"},
      {"the declaration not on the first line",
       "\n" + latin1 + "<wpt><name>1</name><sym>Crossing</sym></wpt>\n",
       "\n" + latin1 +
           "<wpt><name>\xC3\x9C"
           "bergang / 1</name><sym>Crossing</sym></wpt>\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, table), crlf(row.expected));
  }
}

TEST(RewriteWaypoints, EditsEveryWaypointOfALongLineWhateverFollows) {
  // 60 waypoints behind a gpx tag: each line read cuts one off, and the end
  // of the input cuts the rest.
  std::string line = "<gpx>";
  for (int i = 0; i < 60; ++i) {
    line += "<wpt><name>" + std::to_string(i) + "</name><sym>Flag</sym></wpt>";
  }
  const std::string added = "Meeting point / ";
  for (int following : {0, 1, 2, 59, 60, 61}) {
    SCOPED_TRACE(following);
    std::string input = line + "\n";
    for (int i = 0; i < following; ++i) {
      input += "<trkpt/>\n";
    }
    std::string output = rewrite(input, example_table());
    int edits = 0;
    for (std::size_t at = output.find(added); at != std::string::npos;
         at = output.find(added, at)) {
      output.erase(at, added.size());
      ++edits;
    }
    EXPECT_EQ(edits, 60);
    EXPECT_EQ(output, as_written(input));
  }
}

TEST(RewriteWaypoints, ReadsLongLinesFromAFileAsFromMemory) {
  // Lines longer than the reader's blocks, the waypoints cut at the end of
  // the input or by the lines that follow.
  std::string line = "<gpx>";
  std::size_t waypoints = 0;
  for (; line.size() < 700000; ++waypoints) {
    line += "<wpt lat='1' lon='2'><name>" + std::to_string(waypoints) +
            "</name><sym>Flag</sym></wpt>";
  }
  struct Row {
    std::string input;
    std::size_t edits;
  };
  const std::vector<Row> rows = {
      {line, waypoints},
      {line + "</gpx>\n", waypoints},
      {line + "\r\n<trk>\r\n</trk>\r\n" + line + "\n", 2 * waypoints},
      {"<wpt>\n" + line + "\n", waypoints},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.input.size());
    std::string output = rewrite_file(row.input, example_table());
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
