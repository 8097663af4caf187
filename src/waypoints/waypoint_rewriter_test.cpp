// Tests of the line loop: the worked layouts, the step transitions, and the
// layouts of devices and desktop programs.
#include "waypoints/waypoint_rewriter.h"

#include "support/line_ends.h"
#include "support/rewrites.h"
#include "support/tables.h"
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
      {"a picture as the symbol, one element a line",
       "<gpx>\n  <wpt lat='1' lon='2'>\n    <name>A</name>\n"
       "    <sym>image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=</sym>\n"
       "  </wpt>\n  <wpt lat='3' lon='4'>\n"
       "    <sym>image/jpeg;base64,/9j/4AAQSkZJRgABAQ==</sym>\n  </wpt>\n"
       "  <wpt lat='5' lon='6'>\n    <name>C</name>\n"
       "    <sym>Flag</sym>\n  </wpt>\n</gpx>\n",
       "<gpx>\n  <wpt lat='1' lon='2'>\n    <name>A</name>\n"
       "    <sym>image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=</sym>\n"
       "  </wpt>\n  <wpt lat='3' lon='4'>\n"
       "    <sym>image/jpeg;base64,/9j/4AAQSkZJRgABAQ==</sym>\n  </wpt>\n"
       "  <wpt lat='5' lon='6'>\n    <name>Meeting point / C</name>\n"
       "    <sym>Flag</sym>\n  </wpt>\n</gpx>\n"},
      {"pictures as symbols on one line, between other waypoints",
       "<gpx><wpt><name>A</name><sym>Flag</sym></wpt>"
       "<wpt><name>B</name><sym>image/jpeg;base64,/9j/4AAQ</sym></wpt>"
       "<wpt><sym>image/png;base64,iVBORw0K</sym></wpt>"
       "<wpt><name>D</name><sym>image/png</sym></wpt></gpx>",
       "<gpx><wpt><name>Meeting point / A</name><sym>Flag</sym></wpt>"
       "<wpt><name>B</name><sym>image/jpeg;base64,/9j/4AAQ</sym></wpt>"
       "<wpt><sym>image/png;base64,iVBORw0K</sym></wpt>"
       "<wpt><name>image/png / D</name><sym>image/png</sym></wpt></gpx>\n"},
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
  // Names saved as UTF-8, and as ANSI (Windows-1252), which Notepad and
  // Excel offer first.
  const TranslationTable table =
      make_table({{"Crossing", "\xC3\x9C"
                               "bergang"},
                  {"Ansi", "\xDC"
                           "bergang"},
                  {"Euro", "\x80 5 \x9F"},
                  {"Undefined", "\x81\x8D\x8F\x90\x9D"},
                  {"Nul", "a\0\xFC"s},
                  {"Stra\xDF"
                   "e",
                   "Stra\xDF"
                   "e"}});
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string none = "<?xml version=\"1.0\"?>\n";
  auto waypoint = [](const std::string &name, const std::string &symbol) {
    return "<wpt><name>" + name + "</name><sym>" + symbol + "</sym></wpt>\n";
  };
  struct Row {
    const char *what;
    std::string input;
    std::string expected; // LF shown for CR LF
  };
  const std::vector<Row> rows = {
      {"a UTF-8 translation in an ISO-8859-1 file",
       latin1 + waypoint("1", "Crossing"),
       latin1 + waypoint("&#220;bergang / 1", "Crossing")},
      {"a new name element", latin1 + "<wpt><sym>Crossing</sym></wpt>\n",
       latin1 + "<wpt><sym>Crossing</sym>\n<name>&#220;bergang</name></wpt>\n"},
      {"a UTF-8 file", utf8 + waypoint("1", "Crossing"),
       utf8 + waypoint("\xC3\x9C"
                       "bergang / 1",
                       "Crossing")},
      {"an ANSI translation in an ISO-8859-1 file",
       latin1 + waypoint("1", "Ansi"),
       latin1 + waypoint("&#220;bergang / 1", "Ansi")},
      {"an ANSI translation in a UTF-8 file", utf8 + waypoint("1", "Ansi"),
       utf8 + waypoint("\xC3\x9C"
                       "bergang / 1",
                       "Ansi")},
      {"an ANSI translation in a file that declares no encoding",
       none + "<wpt><sym>Ansi</sym></wpt>\n",
       none + "<wpt><sym>Ansi</sym>\n<name>\xC3\x9C"
              "bergang</name></wpt>\n"},
      {"an ANSI translation in a file without a declaration",
       waypoint("1", "Ansi"),
       waypoint("\xC3\x9C"
                "bergang / 1",
                "Ansi")},
      {"the euro sign and Y with diaeresis in UTF-8",
       utf8 + waypoint("1", "Euro"),
       utf8 + waypoint("\xE2\x82\xAC 5 \xC5\xB8 / 1", "Euro")},
      {"the euro sign and Y with diaeresis in ISO-8859-1",
       latin1 + waypoint("1", "Euro"),
       latin1 + waypoint("&#8364; 5 &#376; / 1", "Euro")},
      {"the undefined bytes in UTF-8", utf8 + waypoint("1", "Undefined"),
       utf8 + waypoint("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D / 1",
                       "Undefined")},
      {"the undefined bytes in ISO-8859-1", latin1 + waypoint("1", "Undefined"),
       latin1 + waypoint("&#129;&#141;&#143;&#144;&#157; / 1", "Undefined")},
      {"a NUL byte in an ANSI name in UTF-8", utf8 + waypoint("1", "Nul"),
       utf8 + waypoint("a\0\xC3\xBC / 1"s, "Nul")},
      {"a NUL byte in an ANSI name in ISO-8859-1",
       latin1 + waypoint("1", "Nul"),
       latin1 + waypoint("a\0&#252; / 1"s, "Nul")},
      {"an ANSI symbol matches the file's bytes",
       latin1 + waypoint("1", "Stra\xDF"
                              "e"),
       latin1 + waypoint("Stra&#223;e / 1", "Stra\xDF"
                                            "e")},
      {"the symbol itself, from the file",
       latin1 + waypoint("1", "Weg\xDF"
                              "e"),
       latin1 + waypoint("Weg\xDF"
                         "e / 1",
                         "Weg\xDF"
                         "e")},
      {"a one-line file with its declaration",
       "<?xml version='1.0' encoding='windows-1252'?><gpx><wpt><name>1</name>"
       "<sym>Crossing</sym></wpt></gpx>",
       "<?xml version='1.0' encoding='windows-1252'?><gpx><wpt><name>"
       "&#220;bergang / 1</name><sym>Crossing</sym></wpt></gpx>\n"},
      {"the declaration not at the start of the file",
       "\n" + latin1 + waypoint("1", "Crossing"),
       "\n" + latin1 +
           waypoint("\xC3\x9C"
                    "bergang / 1",
                    "Crossing")},
      {"a declaration over two lines",
       "<?xml version=\"1.0\"\nencoding=\"windows-1252\"?>\n<gpx>\n" +
           waypoint("1", "Crossing"),
       "<?xml version=\"1.0\"\nencoding=\"windows-1252\"?>\n<gpx>\n" +
           waypoint("&#220;bergang / 1", "Crossing")},
      {"a declaration over three lines",
       "<?xml version='1.0'\r\n encoding='ISO-8859-1'\r\n standalone='no'?>"
       "\r\n" +
           waypoint("1", "Ansi"),
       "<?xml version='1.0'\n encoding='ISO-8859-1'\n standalone='no'?>\n" +
           waypoint("&#220;bergang / 1", "Ansi")},
      {"an encoding named in a comment behind the declaration",
       none + "<!-- encoding=\"ISO-8859-1\" -->\n" + waypoint("1", "Crossing"),
       none + "<!-- encoding=\"ISO-8859-1\" -->\n" +
           waypoint("\xC3\x9C"
                    "bergang / 1",
                    "Crossing")},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(rewrite(row.input, table), crlf(row.expected));
    // The declaration is read whole wherever the reader's blocks end.
    for (std::size_t block = 1; block <= 8; ++block) {
      SCOPED_TRACE(block);
      EXPECT_EQ(rewrite(row.input, table, block), crlf(row.expected));
    }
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
