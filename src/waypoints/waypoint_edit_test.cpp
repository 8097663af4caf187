// Tests of the edit of one waypoint: the three tag searches, their resumed
// form, and the lookup of the symbol.
#include "waypoints/waypoint_edit.h"

#include "support/random_text.h"
#include "support/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Finds the edit of `block` as the rewriter finds it: scan_waypoint takes
// the tags from where `search` stopped to the block's end, or to a tag that
// completes the waypoint or a further start that cuts it, and the edit is
// made of them; a block once cut is not scanned again. A start of a tag at
// the block's end is left for a later scan, as where more of the input is
// still to come.
static WaypointEdit edit_of_block(std::string_view block,
                                  WaypointSearch &search,
                                  const TranslationTable &table,
                                  const SymbolIndex &index) {
  std::size_t at = 0;
  bool line_ends = false;
  while (search.further_start == std::string_view::npos &&
         scan_waypoint(block, search, block.size(), false, at, line_ends) ==
             ScanStop::CLOSED_CHANGED) {
  }
  return edit_of_scanned(block, search, table, index);
}

// `block` with the text of `edit` inserted.
static std::string apply_edit(std::string block, const WaypointEdit &edit) {
  if (edit.insert_at != std::string_view::npos) {
    block.insert(edit.insert_at, std::string(edit.before) +
                                     std::string(edit.text) +
                                     std::string(edit.after));
  }
  return block;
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
  };
  const TranslationTable table = example_table();
  const SymbolIndex index = index_symbols(table);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.block);
    WaypointSearch search;
    WaypointEdit edit = edit_of_block(row.block, search, table, index);
    EXPECT_EQ(edit.closed, row.closed);
    EXPECT_EQ(apply_edit(row.block, edit), row.expected);
  }
}

TEST(EditWaypoint, LeavesAWaypointWhoseSymbolHoldsMarkupOrAPictureAsItIs) {
  struct Row {
    std::string block;
    bool closed;
    std::string expected; // empty: the block unchanged
  };
  const std::vector<Row> rows = {
      // A chart plotter's mark without an icon.
      {"<wpt>\n<name>BGY-AP</name>\n<sym>\n<empty />\n</sym>\n</wpt>", true,
       ""},
      {"<wpt><sym>\r\n<empty />\r\n</sym></wpt>", true, ""},
      {"<wpt><name>A</name><sym><![CDATA[Flag]]></sym></wpt>", true, ""},
      {"<wpt><name>A</name><sym>Flag<!-- blue --></sym></wpt>", true, ""},
      {"<wpt><sym><sym>Flag</sym></wpt>", true, ""},
      {"<wpt><name>A</name><sym><empty/></sym>\n", false, ""},
      // Entities and a lone ">" are no markup.
      {"<wpt><name>A</name><sym>Fish &amp; Game</sym></wpt>", true,
       "<wpt><name>F&amp;G / A</name><sym>Fish &amp; Game</sym></wpt>"},
      {"<wpt><name>A</name><sym>&lt;Flag&gt;</sym></wpt>", true,
       "<wpt><name>&lt;Flag&gt; / A</name><sym>&lt;Flag&gt;</sym></wpt>"},
      {"<wpt><name>A</name><sym>Flag ></sym></wpt>", true,
       "<wpt><name>Flag > / A</name><sym>Flag ></sym></wpt>"},
      // Only the first symbol element counts.
      {"<wpt><name>A</name><sym>Flag</sym><sym><x/></sym></wpt>", true,
       "<wpt><name>Meeting point / A</name><sym>Flag</sym><sym><x/></sym>"
       "</wpt>"},
      // A picture that a phone app embeds as the waypoint's icon.
      {"<wpt><name>A</name><sym>image/png;base64,iVBORw0KGgo=</sym></wpt>",
       true, ""},
      {"<wpt><sym>image/jpeg;base64,/9j/4AAQSkZJRg==</sym></wpt>", true, ""},
      {"<wpt><name>A</name><sym> \timage/png;base64,iVBOR\t </sym></wpt>", true,
       ""},
      {"<wpt><sym>image/svg+xml;charset=utf-8;base64,PHN2Zz4=</sym></wpt>",
       true, ""},
      {"<wpt><name>A</name><sym>image/png;base64,iVBO\r\nRw0K</sym></wpt>",
       true, ""},
      // A symbol that only begins with "image/", or that names Base64 without
      // the media type of an image, is looked up.
      {"<wpt><name>A</name><sym>image/png</sym></wpt>", true,
       "<wpt><name>Image / A</name><sym>image/png</sym></wpt>"},
      {"<wpt><name>A</name><sym>image/png;base64</sym></wpt>", true,
       "<wpt><name>image/png;base64 / A</name><sym>image/png;base64</sym>"
       "</wpt>"},
      {"<wpt><sym>icon;base64,iVBOR</sym></wpt>", true,
       "<wpt><sym>icon;base64,iVBOR</sym>\n<name>icon;base64,iVBOR</name>"
       "</wpt>"},
      {"<wpt><name>A</name><sym>Image/png;base64,iVBOR</sym></wpt>", true,
       "<wpt><name>Image/png;base64,iVBOR / A</name>"
       "<sym>Image/png;base64,iVBOR</sym></wpt>"},
      {"<wpt><name>A</name><sym>x image/png;base64,iVBOR</sym></wpt>", true,
       "<wpt><name>x image/png;base64,iVBOR / A</name>"
       "<sym>x image/png;base64,iVBOR</sym></wpt>"},
  };
  const TranslationTable table =
      make_table({{"Flag", "Meeting point"},
                  {"Fish &amp; Game", "F&amp;G"},
                  {"image/png", "Image"},
                  {"image/png;base64,iVBORw0KGgo=", "no picture"}});
  const SymbolIndex index = index_symbols(table);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.block);
    WaypointSearch search;
    WaypointEdit edit = edit_of_block(row.block, search, table, index);
    EXPECT_EQ(edit.closed, row.closed);
    EXPECT_EQ(apply_edit(row.block, edit),
              row.expected.empty() ? row.block : row.expected);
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
      pieces.push_back(random_text(random, soup_pieces(), 4));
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
      WaypointEdit resumed = edit_of_block(block, search, table, index);
      WaypointEdit expected = edit_of_block(block, fresh, table, index);
      EXPECT_EQ(resumed.closed, expected.closed);
      EXPECT_EQ(apply_edit(block, resumed), apply_edit(block, expected));
    }
  }
}

TEST(IsComplete, NoLaterByteChangesTheEditOfACompleteWaypoint) {
  // A block whose tags are taken in one at a time, as the rewriter takes
  // them, is complete at its first "</wpt>" behind "<sym>" and "</sym>":
  // then the edit of the block up to there is the edit of the block with
  // any text behind it that holds no further waypoint start, and it is
  // closed. A block that is closed without being complete may still change.
  const TranslationTable table = example_table();
  const SymbolIndex index = index_symbols(table);
  Random random{11};
  for (int i = 0; i < 2000; ++i) {
    const std::string block =
        "<wpt " + random_text(random, soup_pieces(), 12) + "\n";
    SCOPED_TRACE(block);
    if (find_waypoint_start(block, 1) != std::string_view::npos) {
      continue;
    }
    WaypointSearch search;
    for (FoundTag tag = find_next_tag(block, 4);
         tag.at != std::string_view::npos && tag.kind != TagKind::UNDECIDED;
         tag = find_next_tag(block, tag.at + 1)) {
      search.scanned = tag.at + 1;
      take_found_tag(search, tag);
      if (!is_complete(search)) {
        continue;
      }
      const std::string front = block.substr(0, tag.at + 6);
      WaypointEdit edit = edit_of_block(front, search, table, index);
      WaypointSearch whole;
      WaypointEdit expected = edit_of_block(block, whole, table, index);
      EXPECT_TRUE(edit.closed);
      EXPECT_TRUE(expected.closed);
      EXPECT_EQ(apply_edit(front, edit) + block.substr(front.size()),
                apply_edit(block, expected));
      break;
    }
  }
}

// A closed waypoint is not complete where the "</sym>" and the "</wpt>" that
// close it come without a "<sym>" before them: a "<sym>" behind them makes
// the block an edit of its own.
TEST(IsComplete, TellsAClosedWaypointFromACompleteOne) {
  const struct {
    const char *block;
    bool closed;
    bool complete;
  } rows[] = {
      {"<wpt><sym>Flag</sym></wpt>", true, true},
      {"<wpt></sym></wpt>", true, false},
      {"<wpt></wpt>", true, false},
      {"<wpt><sym>Flag</wpt>", true, false},
      {"<wpt><sym>Flag</sym>", false, false},
      {"<wpt></wpt><sym>Flag</sym></wpt>", true, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.block);
    const std::string block = row.block;
    WaypointSearch search;
    for (FoundTag tag = find_next_tag(block, 4);
         tag.at != std::string_view::npos && tag.kind != TagKind::UNDECIDED;
         tag = find_next_tag(block, tag.at + 1)) {
      search.scanned = tag.at + 1;
      take_found_tag(search, tag);
    }
    EXPECT_EQ(is_closed(search), row.closed);
    EXPECT_EQ(is_complete(search), row.complete);
  }
}
