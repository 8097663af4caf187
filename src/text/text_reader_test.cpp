// Tests of the text-file reader: lines, blocks, Ctrl-Z and the held bytes.
#include "text/text_reader.h"

#include "support/line_ends.h"
#include "support/test_files.h"
#include "support/text_copies.h"
#include "support/visible.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

static std::vector<std::string> all_lines(TextReader &reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (read_line(reader, line)) {
    lines.emplace_back(line);
  }
  return lines;
}

// Returns `count` bytes of short lines with LF line ends.
static std::string short_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; text.size() < count; ++i) {
    text += "<trkpt lat=\"" + std::to_string(i) + "\"/>\n";
  }
  text.resize(count - 1);
  return text + "\n";
}

TEST(ReadLine, SplitsBytesIntoLines) {
  for (const LineCase &row : line_cases()) {
    SCOPED_TRACE(visible(row.input));
    TextReader reader;
    open_bytes_reader(reader, row.input);
    EXPECT_EQ(all_lines(reader), row.lines);
    EXPECT_EQ(reader.state, STATE_FAIL | STATE_EOF);
    // Blocks that end anywhere give the same lines.
    for (std::size_t block = 1; block <= 3; ++block) {
      TextReader in_blocks;
      open_bytes_reader(in_blocks, row.input, block);
      EXPECT_EQ(all_lines(in_blocks), row.lines);
    }
  }
}

TEST(ReadLine, SplitsFilesLikeBytes) {
  for (const LineCase &row : line_cases()) {
    SCOPED_TRACE(visible(row.input));
    const std::string path = test_file_path("lines");
    write_file(path, row.input);
    TextReader reader;
    open_text_reader(reader, path);
    EXPECT_EQ(all_lines(reader), row.lines);
    EXPECT_EQ(reader.state, STATE_FAIL | STATE_EOF);
  }
}

// Lines of every length around the block size, with their CR LF split across
// block ends, and one line longer than any buffer.
TEST(ReadLine, KeepsLinesWholeAcrossBlocks) {
  std::string bytes;
  std::vector<std::string> expected;
  for (std::size_t length = 0; bytes.size() < 3 * 256 * 1024; length += 997) {
    std::string line(length % 5000, static_cast<char>('a' + length % 26));
    expected.push_back(line);
    bytes += line + (length % 2 ? "\r\n" : "\n");
  }
  std::string long_line(3 * 1024 * 1024 + 7, 'x');
  long_line[long_line.size() / 2] = '\r';
  expected.push_back(long_line);
  bytes += long_line + "\r\n";
  expected.push_back("tail");
  bytes += "tail";
  const std::string path = test_file_path("blocks");
  write_file(path, bytes);
  TextReader reader;
  open_text_reader(reader, path);
  EXPECT_TRUE(all_lines(reader) == expected);
}

TEST(ReadLine, StopsAtCtrlZInALaterBlock) {
  std::string bytes(600 * 1024, 'a');
  bytes += "\n\x1a"
           "after\n";
  const std::string path = test_file_path("ctrlz");
  write_file(path, bytes);
  TextReader reader;
  open_text_reader(reader, path);
  std::vector<std::string> lines = all_lines(reader);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 600u * 1024);
}

// A look at the first bytes takes nothing away from the lines.
TEST(PeekBytes, ShowsTheFirstBytesAndKeepsThem) {
  for (const LineCase &row : line_cases()) {
    SCOPED_TRACE(visible(row.input));
    const std::string path = test_file_path("peek");
    write_file(path, row.input);
    TextReader from_bytes;
    TextReader from_file;
    open_bytes_reader(from_bytes, row.input);
    open_text_reader(from_file, path);
    std::string expected = row.input.substr(0, row.input.find('\x1a'));
    expected = expected.substr(0, 2);
    EXPECT_EQ(visible(std::string(peek_bytes(from_bytes, 2))),
              visible(expected));
    EXPECT_EQ(visible(std::string(peek_bytes(from_file, 2))),
              visible(expected));
    EXPECT_EQ(all_lines(from_bytes), row.lines);
    EXPECT_EQ(all_lines(from_file), row.lines);
  }
}

TEST(OpenTextReader, MissingFileRaisesFailWhenTheMaskHoldsIt) {
  TextReader quiet;
  open_text_reader(quiet, test_file_path("does-not-exist"));
  EXPECT_EQ(quiet.state, STATE_FAIL);

  TextReader strict;
  set_failure_mask(strict, STATE_FAIL | STATE_BAD);
  try {
    open_text_reader(strict, test_file_path("does-not-exist"));
    FAIL() << "no stream failure";
  } catch (const StreamFailure &failure) {
    EXPECT_STREQ(failure_text(failure), "ios::failbit set");
  }
}

TEST(ReadLine, EndOfInputRaisesOnlyUnderTheFailMask) {
  TextReader reader;
  open_bytes_reader(reader, "a\n");
  set_failure_mask(reader, STATE_FAIL);
  std::string_view line;
  EXPECT_TRUE(read_line(reader, line));
  EXPECT_THROW(read_line(reader, line), StreamFailure);

  TextReader narrowed;
  open_bytes_reader(narrowed, "a\n");
  set_failure_mask(narrowed, STATE_BAD);
  EXPECT_TRUE(read_line(narrowed, line));
  EXPECT_FALSE(read_line(narrowed, line));
}

#ifndef _WIN32
// A directory opens on POSIX but can't be read: that is no end of file.
TEST(ReadLine, ReadErrorGainsBad) {
  TextReader reader;
  open_text_reader(reader, testing::TempDir());
  ASSERT_EQ(reader.state, 0u);
  set_failure_mask(reader, STATE_BAD);
  std::string_view line;
  try {
    read_line(reader, line);
    FAIL() << "no stream failure";
  } catch (const StreamFailure &failure) {
    EXPECT_STREQ(failure_text(failure), "ios::badbit set");
  }
}
#endif

#ifdef _WIN32
// Windows lets no other program write, cut or remove a file while it is
// read, under any name: the file is read as it was opened.
TEST(OpenTextReader, KeepsWritersAwayWhileItReads) {
  const std::string path = test_file_path("guarded");
  write_file(path, "one\ntwo\n");
  TextReader reader;
  set_failure_mask(reader, STATE_BAD);
  open_text_reader(reader, path);
  {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    EXPECT_FALSE(file.is_open());
  }
  std::error_code error;
  std::filesystem::resize_file(path, 2, error);
  EXPECT_TRUE(error);
  EXPECT_FALSE(std::filesystem::remove(path, error));
  EXPECT_EQ(all_lines(reader), (std::vector<std::string>{"one", "two"}));
  close_text_reader(reader);
}
#else
// A regular file is read to its end as it stands when the reader gets
// there: what was appended after the opening is read too, also where a line
// crosses the size that the file had then.
TEST(ReadLine, ReadsWhatWasAppendedToAFile) {
  const struct {
    const char *start;
    const char *appended;
    std::vector<std::string> lines;
  } rows[] = {
      {"one\ntwo\n", "three\n", {"one", "two", "three"}},
      {"one\ntw", "o\r\nthree", {"one", "two", "three"}},
      {"one\n", "two\n\x1athree\n", {"one", "two"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(visible(row.start));
    const std::string path = test_file_path("grown");
    write_file(path, row.start);
    TextReader reader;
    set_failure_mask(reader, STATE_BAD);
    open_text_reader(reader, path);
    {
      std::ofstream file(path, std::ios::binary | std::ios::app);
      file << row.appended;
    }
    EXPECT_EQ(all_lines(reader), row.lines);
    close_text_reader(reader);
  }
}

// A file that became shorter than it was at its opening ends with a read
// error once the lines before the cut are read, and no byte that is gone is
// read. A Ctrl-Z before the cut ends the input first.
TEST(ReadLine, AFileCutShortIsAReadError) {
  const struct {
    const char *bytes;
    std::size_t kept;
    std::vector<std::string> lines;
    bool read_error;
  } rows[] = {
      {"one\ntwo\nthree\n", 10, {"one", "two"}, true},
      {"one\n\x1atwo\nthree\n", 7, {"one"}, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(visible(row.bytes));
    const std::string path = test_file_path("cut");
    write_file(path, row.bytes);
    TextReader reader;
    set_failure_mask(reader, STATE_BAD);
    open_text_reader(reader, path);
    std::filesystem::resize_file(path, row.kept);
    std::vector<std::string> lines;
    bool read_error = false;
    try {
      std::string_view line;
      while (read_line(reader, line)) {
        lines.emplace_back(line);
      }
    } catch (const StreamFailure &failure) {
      read_error = true;
      EXPECT_STREQ(failure_text(failure), "ios::badbit set");
    }
    EXPECT_EQ(read_error, row.read_error);
    EXPECT_EQ(lines, row.lines);
    close_text_reader(reader);
  }
}
#endif

// The held bytes are copied whole, also when those of a last line without a
// line end were moved to the front of the buffer: a last line that begins
// in one block and ends in the next.
TEST(HeldText, IsCopiedWholeWhereALastLineCrossesABlock) {
  struct Row {
    std::string name;
    std::string lines;
    std::string last;
  };
  const std::vector<Row> rows = {
      {"10 KiB across the first block end", short_lines(250 * 1024),
       std::string(10 * 1024, 'z')},
      {"last line right behind a full block", short_lines(256 * 1024),
       std::string(10 * 1024, 'z')},
      {"last line of a CR", short_lines(256 * 1024 - 1), "\r"},
      {"across the second block end", short_lines(500 * 1024),
       std::string(30 * 1024, 'z')},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = row.lines + row.last;
    for (Source source : every_source()) {
      SCOPED_TRACE(source == Source::PIPE ? "through a pipe" : "from a file");
      std::string copied = copy_held_text_from(source, input);
      EXPECT_EQ(copied.size(), as_written(input).size());
      EXPECT_TRUE(copied == as_written(input));
    }
  }
}

// A byte 0x1A ends the input also in a block before the last one: nothing
// behind it is read, by read_line nor as held bytes.
TEST(ReadLine, StopsAtCtrlZBeforeTheLastBlock) {
  struct Row {
    std::string name;
    std::string before; // the bytes before the 0x1A
    std::size_t after;  // the number of bytes behind it
  };
  const std::vector<Row> rows = {
      {"at byte 12", "<gpx>\r\n<wpt>", 300 * 1024},
      {"at the end of the first block", short_lines(256 * 1024 - 1),
       300 * 1024},
      {"right behind the first block", short_lines(256 * 1024), 300 * 1024},
      {"in the second of three blocks", short_lines(400 * 1024) + "<wpt>",
       400 * 1024},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input =
        row.before + "\x1a" + short_lines(row.after) + "after\n";
    const std::vector<std::string_view> before = text_lines(row.before);
    const std::vector<std::string> expected(before.begin(), before.end());

    for (Source source : every_source()) {
      SCOPED_TRACE(source == Source::PIPE ? "through a pipe" : "from a file");
      with_input(source, input, [&](const std::string &path) {
        TextReader reader;
        open_text_reader(reader, path);
        std::vector<std::string> lines = all_lines(reader);
        EXPECT_EQ(lines.size(), expected.size());
        EXPECT_TRUE(lines == expected);
      });
      std::string copied = copy_held_text_from(source, input);
      EXPECT_EQ(copied.size(), as_written(row.before).size());
      EXPECT_TRUE(copied == as_written(row.before));
    }
  }
}
