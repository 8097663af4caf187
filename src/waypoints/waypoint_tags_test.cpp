// Tests of the tag search: which "<" begins which tag of a waypoint.
#include "waypoints/waypoint_tags.h"

#include "support/visible.h"

#include "support/guarded_bytes.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The tag search written out a byte at a time, as its header says it: the
// first "<" from `from` on that begins one of the tags, a "<wpt" only as a
// whole tag name, or that the text ends in the start of.
static FoundTag find_next_tag_bytewise(std::string_view text,
                                       std::size_t from) {
  struct Tag {
    std::string_view text;
    TagKind kind;
  };
  const Tag tags[] = {{WAYPOINT_START_TAG, TagKind::WAYPOINT_START},
                      {WAYPOINT_END_TAG, TagKind::WAYPOINT_END},
                      {SYMBOL_START_TAG, TagKind::SYMBOL_START},
                      {SYMBOL_END_TAG, TagKind::SYMBOL_END},
                      {NAME_START_TAG, TagKind::NAME_START}};
  for (std::size_t at = from; at < text.size(); ++at) {
    std::string_view rest = text.substr(at);
    for (const Tag &tag : tags) {
      if (rest.size() < tag.text.size()) {
        if (tag.text.substr(0, rest.size()) == rest) {
          return FoundTag{at, TagKind::UNDECIDED};
        }
        continue;
      }
      if (rest.substr(0, tag.text.size()) != tag.text) {
        continue;
      }
      bool whole =
          tag.kind != TagKind::WAYPOINT_START || rest.size() == 4 ||
          std::string_view(" \t\r\n>/").find(rest[4]) != std::string_view::npos;
      if (whole) {
        return FoundTag{at, tag.kind};
      }
    }
  }
  return FoundTag{std::string_view::npos, TagKind::NONE};
}

TEST(FindNextTag, AgreesWithTheSearchAByteAtATime) {
  // Random waypoint text of every length, searched from every place: the
  // vector search and its ends give what the rule gives byte by byte.
  Random random{9};
  for (int i = 0; i < 2000; ++i) {
    std::string text = random_text(random, soup_pieces(), 24);
    SCOPED_TRACE(visible(text));
    for (std::size_t from = 0; from <= text.size(); ++from) {
      FoundTag expected = find_next_tag_bytewise(text, from);
      FoundTag found = find_next_tag(text, from);
      ASSERT_EQ(found.at, expected.at) << "from " << from;
      ASSERT_EQ(found.kind, expected.kind) << "from " << from;
    }
  }
}

TEST(FindNextTag, TellsTheTagsOfAWaypointApart) {
  struct Row {
    std::string text;
    std::size_t at; // npos: no tag
    TagKind kind;
  };
  const std::size_t none = std::string_view::npos;
  const std::vector<Row> rows = {
      {"<wpt lat='1'>", 0, TagKind::WAYPOINT_START},
      {"x<wpt>", 1, TagKind::WAYPOINT_START},
      {"<wpt", 0, TagKind::WAYPOINT_START}, // the text ends right after it
      {"<wptx1:E> <sym>", 10, TagKind::SYMBOL_START},
      {"<trkpt><ele>1</ele></trkpt><name>", 27, TagKind::NAME_START},
      {"<time>2</time></wpt>", 14, TagKind::WAYPOINT_END},
      {"</symbol></sym>", 9, TagKind::SYMBOL_END},
      {"<name id='1'><sym>", 13, TagKind::SYMBOL_START},
      {"a, b < c; <s>", none, TagKind::NONE},
      // Where the text ends in the start of a tag, more text may make one.
      {"<ele>1</ele><sy", 12, TagKind::UNDECIDED},
      {"</w", 0, TagKind::UNDECIDED},
      {"<", 0, TagKind::UNDECIDED},
      // Every place of a long text, past the sixteen bytes looked at at once.
      {std::string(40, '<') + "/name></sym>", 46, TagKind::SYMBOL_END},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.text));
    FoundTag tag = find_next_tag(row.text, 0);
    EXPECT_EQ(tag.at, row.at);
    if (row.at != none) {
      EXPECT_EQ(tag.kind, row.kind);
    }
  }
}

TEST(FindNextTag, ReadsNoByteBeyondItsText) {
  // Each text stands against a page that may not be read, behind it and in
  // front of it: a byte read beyond either end faults. The texts end in the
  // start of a tag, where the search reads closest to their end.
  GuardedPage page;
  for (std::size_t size = 0; size <= 100; ++size) {
    for (std::string_view end : {"", "<", "</", "<wpt", "</sym"}) {
      std::string text = std::string(size, 'x') + std::string(end);
      SCOPED_TRACE(text);
      for (std::string_view guarded :
           {page.at_end(text), page.at_start(text)}) {
        FoundTag tag = find_next_tag(guarded, 0);
        EXPECT_EQ(tag.at, end.empty() ? std::string_view::npos : size);
        find_waypoint_start(guarded, 0);
      }
    }
  }
}
