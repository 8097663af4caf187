// Tests of the waypoint rewriter: the worked layouts, the step transitions,
// the edit and the lookup, and generated inputs against a plain model.
#include "waypoints/waypoint_rewriter.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

struct Entry {
  std::string symbol;
  std::string name;
};

TranslationTable make_table(const std::vector<Entry> &entries) {
  TranslationTable table;
  for (const Entry &entry : entries) {
    append_translation(table, Translation{entry.symbol, entry.name});
  }
  return table;
}

// The table of the worked examples.
TranslationTable example_table() {
  return make_table({{"Flag", "Meeting point"}, {"Campground", "Camping"}});
}

std::string rewrite(std::string_view input, const TranslationTable &table) {
  TextReader reader;
  open_bytes_reader(reader, input);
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

// Every LF of `text` as CR LF, the way the output file shows it.
std::string crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

// `block` with the text of `edit` inserted.
std::string apply_edit(std::string block, const WaypointEdit &edit) {
  if (edit.insert_at != std::string_view::npos) {
    block.insert(edit.insert_at, std::string(edit.opening) +
                                     std::string(edit.text) +
                                     std::string(edit.closing));
  }
  return block;
}

// The rewriter's steps done the plain way, with whole-block searches, copies
// and in-place inserts; the lines come from the file layer.
bool model_edit(std::string &block, const TranslationTable &table) {
  const std::size_t npos = std::string::npos;
  std::size_t s = block.find("<sym>");
  std::size_t e = block.find("</sym>", s == npos ? 4 : s + 5);
  std::size_t w = block.find("</wpt>", e == npos ? 4 : e + 5);
  bool closed = w != npos;
  if (s == npos || e == npos || w == npos) {
    return closed;
  }
  std::string symbol = block.substr(s + 5, e - s - 5);
  symbol.erase(0, symbol.find_first_not_of(" \t"));
  symbol.erase(symbol.find_last_not_of(" \t") + 1);
  std::string text = symbol;
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[static_cast<std::size_t>(i)].symbol == symbol) {
      text = table.entries[static_cast<std::size_t>(i)].name;
      break;
    }
  }
  std::size_t n = block.substr(0, w).find("<name>");
  if (n != npos) {
    block.insert(n + 6, text + " / ");
  } else {
    block.insert(w, "\n<name>" + text + "</name>");
  }
  return closed;
}

// The first "<wpt" at or after `from` that a blank, tab, CR, LF, ">", "/" or
// the end of the text follows.
std::size_t model_find_start(const std::string &text, std::size_t from) {
  for (std::size_t p = text.find("<wpt", from); p != std::string::npos;
       p = text.find("<wpt", p + 1)) {
    if (p + 4 == text.size() ||
        std::string(" \t\r\n>/").find(text[p + 4]) != std::string::npos) {
      return p;
    }
  }
  return std::string::npos;
}

std::string model_rewrite(std::string_view input,
                          const TranslationTable &table) {
  TextReader reader;
  open_bytes_reader(reader, input);
  std::string pending;
  std::string carry;
  std::string output;
  bool open = false;
  std::string_view line;
  while (read_line(reader, line)) {
    pending += std::string(line) + "\n";
    std::size_t p = model_find_start(pending, open ? 1 : 0);
    if (p == 0) {
      open = true;
      p = model_find_start(pending, 1);
    }
    if (p != std::string::npos) {
      carry = pending.substr(p);
      pending.erase(p);
    }
    bool closed = open && model_edit(pending, table);
    if (open && !closed && carry.empty()) {
      continue;
    }
    output += pending;
    pending = carry;
    open = !carry.empty();
    carry.clear();
  }
  // No further line: one cut at a time, every block written.
  while (open) {
    std::size_t p = model_find_start(pending, 1);
    if (p != std::string::npos) {
      carry = pending.substr(p);
      pending.erase(p);
    }
    model_edit(pending, table);
    output += pending;
    pending = carry;
    open = !carry.empty();
    carry.clear();
  }
  return crlf(output);
}

// A small deterministic random source, the same on every platform.
struct Random {
  std::uint64_t state;
};

std::size_t next_below(Random &random, std::size_t bound) {
  random.state += 0x9E3779B97F4A7C15u;
  std::uint64_t z = random.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<std::size_t>(z % bound);
}

std::string random_text(Random &random, const std::vector<std::string> &parts,
                        std::size_t max_parts) {
  std::string text;
  std::size_t count = next_below(random, max_parts + 1);
  for (std::size_t i = 0; i < count; ++i) {
    text += parts[next_below(random, parts.size())];
  }
  return text;
}

// The pieces of `joined`, which "|" separates.
std::vector<std::string> split_pieces(std::string_view joined) {
  std::vector<std::string> pieces;
  for (std::size_t bar = joined.find('|'); bar != std::string_view::npos;
       bar = joined.find('|')) {
    pieces.emplace_back(joined.substr(0, bar));
    joined.remove_prefix(bar + 1);
  }
  pieces.emplace_back(joined);
  return pieces;
}

// Pieces of waypoint files, tags cut apart and joined in every way a file can
// hold them.
const std::vector<std::string> SOUP = split_pieces(
    "<wpt lat='1' lon='2'>|<wpt>|</wpt>|<wptx1:Ext>|<wpt/>|<name>|</name>|"
    "<name>A</name>|<name id='1'>N</name>|<name/>|<sym>|</sym>|"
    "<sym>Flag</sym>|<sym> Campground\t</sym>|<sym></sym>|<sym>Cafe</sym>|"
    "<sym>flag</sym>|<rtept>|</rtept>|<gpx>|  |\t|x|&amp;|\r|\0|\xC3\xA4|"
    "\xFF|\n|\n|\n|\r\n|\r\n|<|/|>|<wp|t>|</w|pt>|<sy|m>|\x1A"sv);

// Pieces in which every "<sym>" has its own "</sym>" and symbol text, so each
// symbol text found is one of the table's.
const std::vector<std::string> TIDY = split_pieces(
    "<wpt lat='1' lon='2'>|<wpt>|</wpt>|<wptx1:Ext>|<wpt/>|<name>|</name>|"
    "<name>A</name>|<name id='1'>N</name>|<name/>|</sym>|<sym>Flag</sym>|"
    "<sym> Campground\t</sym>|<sym></sym>|<sym>Cafe</sym>|<sym>F\tG</sym>|"
    "<rtept>|</rtept>|  |x|&amp;|\r|\0|\xC3\xA4|\n|\n|\n|\r\n|\r\n"sv);

// The input as the output shows it without edits: cut at a byte 0x1A, each
// line ended with CR LF.
std::string expected_copy(std::string_view input) {
  input = input.substr(0, input.find('\x1A'));
  std::string result;
  while (!input.empty()) {
    std::size_t lf = input.find('\n');
    std::string_view line = input.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    result += std::string(line) + "\r\n";
    input = lf == std::string_view::npos ? "" : input.substr(lf + 1);
  }
  return result;
}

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
  const TranslationTable table =
      make_table({{"", "nothing"}, {"Flag", ""}, {"Fish &amp; Game", "F&G"}});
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
    SCOPED_TRACE(row.after);
    // As a waypoint of its own, and where it would cut an open waypoint.
    const std::string alone =
        "<wpt" + row.after + "<name>A</name><sym>Flag</sym></wpt>\n";
    const std::string alone_edited = "<wpt" + row.after +
                                     "<name>Meeting point / A</name>"
                                     "<sym>Flag</sym></wpt>\n";
    EXPECT_EQ(rewrite(alone, example_table()),
              expected_copy(row.starts ? alone_edited : alone));
    const std::string open = "<wpt>\n<name>Z</name><sym>Flag</sym>\n";
    const std::string open_edited =
        "<wpt>\n<name>Meeting point / Z</name><sym>Flag</sym>\n";
    EXPECT_EQ(
        rewrite(open + alone, example_table()),
        expected_copy(row.starts ? open + alone_edited : open_edited + alone));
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
    EXPECT_EQ(output, expected_copy(input));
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

TEST(EditWaypoint, FindsTheThreeTagsInOrder) {
  struct Row {
    std::string block;
    bool closed;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"<wpt><sym>Flag</sym></wpt>", true,
       "<wpt><sym>Flag</sym>\n<name>Meeting point</name></wpt>"},
      {"<wpt><name>A</name><sym>Flag</sym>\n", false,
       "<wpt><name>A</name><sym>Flag</sym>\n"},
      {"<wpt></wpt><sym>Flag</sym>", false, "<wpt></wpt><sym>Flag</sym>"},
      {"<wpt></wpt><sym>Flag</sym></wpt>", true,
       "<wpt></wpt><sym>Flag</sym>\n<name>Meeting point</name></wpt>"},
      {"<wpt></sym></wpt>", true, "<wpt></sym></wpt>"},
      {"<wpt></wpt></sym>", false, "<wpt></wpt></sym>"},
      {"<wpt</sym></wpt>", true, "<wpt</sym></wpt>"},
      {"<wpt</wpt>", true, "<wpt</wpt>"},
      {"<wpt><sym>Flag</wpt>", true, "<wpt><sym>Flag</wpt>"},
      {"<wpt></sym><sym>Flag</sym></wpt>", true,
       "<wpt></sym><sym>Flag</sym>\n<name>Meeting point</name></wpt>"},
      {"<wpt><sym>Flag</sym></wpt><name>X</name>", true,
       "<wpt><sym>Flag</sym>\n<name>Meeting point</name></wpt><name>X</name>"},
      {"<wpt><sym>Flag</sym><name>X</name></wpt>", true,
       "<wpt><sym>Flag</sym><name>Meeting point / X</name></wpt>"},
      {"<wpt><name>A</name><name>B</name><sym>Flag</sym><sym>x</sym></wpt>",
       true,
       "<wpt><name>Meeting point / A</name><name>B</name><sym>Flag</sym>"
       "<sym>x</sym></wpt>"},
      {"<wpt><sym><sym>Flag</sym></wpt>", true,
       "<wpt><sym><sym>Flag</sym>\n<name><sym>Flag</name></wpt>"},
  };
  const TranslationTable table = example_table();
  const SymbolIndex index = index_symbols(table);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.block);
    WaypointSearch search;
    WaypointEdit edit = edit_waypoint(row.block, search, table, index);
    EXPECT_EQ(edit.closed, row.closed);
    EXPECT_EQ(apply_edit(row.block, edit), row.expected);
  }
}

TEST(EditWaypoint, ResumedSearchesAgreeWithFreshOnes) {
  // A block that grows piece by piece, searched on with one search state,
  // gives at each size what a fresh search of the whole block gives.
  const TranslationTable table = example_table();
  const SymbolIndex index = index_symbols(table);
  std::vector<std::vector<std::string>> growths = {
      {"<wpt>", "</wpt></sym>\n", "<sym>Flag\n", "x</sym></wpt>\n"},
      {"<wpt></sym>\n", "</wpt><sym>Fl", "ag</sym>\n", "</wpt>"},
      {"<wpt><sym>", "Flag</sym>", "</wp", "t>"},
      {"<wpt><sy", "m>Flag</sy", "m><", "/wpt>"},
  };
  Random random{7};
  for (int i = 0; i < 300; ++i) {
    std::vector<std::string> pieces = {"<wpt"};
    std::size_t count = 1 + next_below(random, 12);
    for (std::size_t j = 0; j < count; ++j) {
      pieces.push_back(random_text(random, SOUP, 4));
    }
    growths.push_back(pieces);
  }
  for (const std::vector<std::string> &pieces : growths) {
    std::string block;
    WaypointSearch search;
    for (const std::string &piece : pieces) {
      block += piece;
      SCOPED_TRACE(block);
      WaypointSearch fresh;
      WaypointEdit resumed = edit_waypoint(block, search, table, index);
      WaypointEdit expected = edit_waypoint(block, fresh, table, index);
      EXPECT_EQ(resumed.closed, expected.closed);
      EXPECT_EQ(apply_edit(block, resumed), apply_edit(block, expected));
    }
  }
}

TEST(TranslateSymbol, TakesTheFirstMatchInTableOrder) {
  const TranslationTable table = make_table({{"Flag", "Meeting point"},
                                             {"Campground", "Camping"},
                                             {"Flag", "second"},
                                             {"flag", "lower"},
                                             {"", "empty"},
                                             {"Fish &amp; Game", "fish"}});
  const TranslationTable empty;
  struct Row {
    const TranslationTable *table;
    std::string symbol;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {&table, "Flag", "Meeting point"},
      {&table, "flag", "lower"},
      {&table, "Campground", "Camping"},
      {&table, "", "empty"},
      {&table, "Flag ", "Flag "},
      {&table, "Restaurant", "Restaurant"},
      {&table, "Fish &amp; Game", "fish"},
      {&table, "Fish & Game", "Fish & Game"},
      {&empty, "Flag", "Flag"},
      {&empty, "", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.symbol);
    EXPECT_EQ(
        translate_symbol(row.symbol, *row.table, index_symbols(*row.table)),
        row.expected);
  }
}

TEST(TranslateSymbol, FindsLateAndRepeatedSymbolsOfAFullTable) {
  TranslationTable table;
  for (int i = 0; i < MAX_TRANSLATIONS; ++i) {
    std::string symbol =
        i == 500 || i == 999 ? "Summit" : "Symbol " + std::to_string(i);
    append_translation(table, Translation{symbol, "name " + std::to_string(i)});
  }
  const SymbolIndex index = index_symbols(table);
  EXPECT_EQ(translate_symbol("Summit", table, index), "name 500");
  EXPECT_EQ(translate_symbol("Symbol 998", table, index), "name 998");
  EXPECT_EQ(translate_symbol("Symbol 0", table, index), "name 0");
  EXPECT_EQ(translate_symbol("Symbol 1000", table, index), "Symbol 1000");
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
    EXPECT_EQ(remove_insertions(output), expected_copy(input));
  }
  // The inputs must exercise the edits, not only the copy.
  EXPECT_GT(edited, 200u);
}

TEST(RewriteWaypoints, AgreesWithThePlainStepsOnGeneratedInputs) {
  const TranslationTable table = make_table(
      {{"Flag", "Meeting point"}, {"Campground", "Camping"}, {"", "none"}});
  Random random{1};
  for (int i = 0; i < 3000; ++i) {
    std::string input = random_text(random, SOUP, 50);
    SCOPED_TRACE(crlf(input));
    EXPECT_EQ(rewrite(input, table), model_rewrite(input, table));
  }
}

TEST(RewriteWaypoints, AgreesWithThePlainStepsOnRealFiles) {
  const std::filesystem::path corpus =
      TARNWICK_SOURCE_DIR "/../shared/corpus/gpx";
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  const TranslationTable table = make_table({{"Flag, Blue", "Treffpunkt"},
                                             {"Waypoint", "Wegpunkt"},
                                             {"City (Small)", "Stadt"},
                                             {"Campground", "Zeltplatz"},
                                             {"Summit", "Gipfel"}});
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".gpx") {
      continue;
    }
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    std::string input((std::istreambuf_iterator<char>(file)),
                      std::istreambuf_iterator<char>());
    EXPECT_EQ(rewrite(input, table), model_rewrite(input, table));
    ++files;
  }
  EXPECT_GT(files, 0);
}
