// Tests of the text-file writer: CR LF line ends, buffers, full disks and
// outputs that replace a file only when complete.
#include "text/text_writer.h"

#include "run/fatal_error.h"
#include "support/line_ends.h"
#include "support/test_files.h"
#include "support/text_copies.h"
#include "support/visible.h"
#include "text/abrupt_ends.h"
#include "text/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

TEST(WriteText, TurnsEveryLineFeedIntoCrLf) {
  struct Row {
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"a\r\n"}, "a\r\r\n"},
      {{"no end"}, "no end"},
      {{"", "x", "", "\n"}, "x\r\n"},
      {{std::string("\0\n", 2)}, std::string("\0\r\n", 3)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.expected));
    const std::string path = test_file_path("write");
    write_file(path, "old content that must go");
    std::string memory;
    TextWriter to_file;
    TextWriter to_memory;
    open_text_writer(to_file, path);
    open_string_writer(to_memory, memory);
    for (const std::string &piece : row.pieces) {
      write_text(to_file, piece);
      write_text(to_memory, piece);
    }
    close_text_writer(to_file);
    EXPECT_EQ(visible(read_file(path)), visible(row.expected));
    EXPECT_EQ(visible(memory), visible(row.expected));
  }
}

TEST(WriteText, WritesMoreThanOneBuffer) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    std::string line = "line " + std::to_string(i);
    text += line + "\n";
    expected += line + "\r\n";
  }
  const std::string path = test_file_path("big");
  TextWriter writer;
  open_text_writer(writer, path);
  write_text(writer, text);
  close_text_writer(writer);
  EXPECT_TRUE(read_file(path) == expected);
}

TEST(OpenTextWriter, UnwritablePathGainsFail) {
  TextWriter quiet;
  open_text_writer(quiet, test_file_path("no-such-dir/out.gpx"));
  EXPECT_EQ(quiet.state, STATE_FAIL);
  // Without a mask, writes to it are lost silently.
  EXPECT_NO_THROW(write_text(quiet, "lost\n"));
  EXPECT_NO_THROW(close_text_writer(quiet));

  TextWriter strict;
  set_failure_mask(strict, STATE_FAIL | STATE_BAD);
  EXPECT_THROW(open_text_writer(strict, test_file_path("no-such-dir/out.gpx")),
               StreamFailure);
}

static std::vector<std::string> files_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Enough text that a part of it is handed to the file before the close.
static std::string long_text() {
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    text += "<trkpt n=\"" + std::to_string(i) + "\"/>\n";
  }
  return text;
}

// `text` as write_text writes it: every LF as CR LF.
static std::string as_written(const std::string &text) {
  std::string converted;
  for (char c : text) {
    converted += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return converted;
}

// The path of the unfinished file that `writer` writes.
static std::string unfinished_path_of(const TextWriter &writer) {
  return writer.replacement.folder.path + writer.replacement.file.name;
}

// The output is written beside the file it replaces, which keeps its
// content until the close renames the output over it.
TEST(OpenReplacementWriter, ReplacesTheFileWhenClosed) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "as a new file");
    const std::string folder = fresh_folder("folder");
    const std::string path = folder + "out.gpx";
    if (earlier) {
      write_file(path, "earlier");
    }
    TextWriter writer;
    set_failure_mask(writer, STATE_FAIL | STATE_BAD);
    open_replacement_writer(writer, path);
    write_text(writer, long_text());
    std::vector<std::string> during = files_in(folder);
    EXPECT_EQ(during.size(), earlier ? 2u : 1u);
    EXPECT_TRUE(std::filesystem::file_size(unfinished_path_of(writer)) > 0);
    EXPECT_EQ(read_file(path), earlier ? "earlier" : "");
    close_text_writer(writer);
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
    EXPECT_TRUE(read_file(path) == as_written(long_text()));
  }
}

// A writer that is taken down without its close, or whose files are made
// safe for the end of the process, replaces nothing.
TEST(OpenReplacementWriter, ReplacesNothingUnlessClosed) {
  for (bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "made safe for the end" : "taken down");
    const std::string folder = fresh_folder("folder");
    const std::string path = folder + "out.gpx";
    write_file(path, "earlier");
    {
      TextWriter writer;
      open_replacement_writer(writer, path);
      write_text(writer, long_text());
      if (ending) {
        flush_open_text_writers();
        EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
      }
    }
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
    EXPECT_EQ(read_file(path), "earlier");
  }
}

TEST(OpenReplacementWriterDeathTest, AReportReplacesNothing) {
  const std::string folder = fresh_folder("folder");
  const std::string path = folder + "out.gpx";
  write_file(path, "earlier");
  EXPECT_EXIT(
      {
        std::fclose(stdin);
        // The process ends inside fatal_error, so the writer is never taken
        // down.
        TextWriter writer;
        open_replacement_writer(writer, path);
        write_text(writer, long_text());
        fatal_error("stop", "", "");
      },
      testing::ExitedWithCode(1), "stop  \nPress Return to exit\n");
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
  EXPECT_EQ(read_file(path), "earlier");
}

TEST(OpenReplacementWriter, UnwritablePathGainsFail) {
  TextWriter writer;
  set_failure_mask(writer, STATE_FAIL | STATE_BAD);
  EXPECT_THROW(
      open_replacement_writer(writer, test_file_path("no-such-dir/out.gpx")),
      StreamFailure);
  EXPECT_EQ(writer.state, STATE_FAIL);
}

#ifndef _WIN32
TEST(FlushTextWriter, FullDiskRaisesBad) {
  TextWriter writer;
  set_failure_mask(writer, STATE_FAIL | STATE_BAD);
  open_text_writer(writer, "/dev/full");
  write_text(writer, "a few bytes\n");
  try {
    flush_text_writer(writer);
    FAIL() << "no stream failure";
  } catch (const StreamFailure &failure) {
    EXPECT_STREQ(failure_text(failure), "ios::badbit set");
  }
}

TEST(WriteText, FullDiskRaisesBadOnceTheBufferIsFull) {
  TextWriter writer;
  set_failure_mask(writer, STATE_FAIL | STATE_BAD);
  open_text_writer(writer, "/dev/full");
  std::string block(64 * 1024, 'x');
  try {
    for (int i = 0; i < 100; ++i) {
      write_text(writer, block);
    }
    FAIL() << "no stream failure";
  } catch (const StreamFailure &failure) {
    EXPECT_STREQ(failure_text(failure), "ios::badbit set");
  }
}
#endif

// What was written before a report must be in the file once the process
// has ended, although nothing closed it.
TEST(FatalErrorDeathTest, KeepsWhatWasWritten) {
  const std::string path = test_file_path("kept");
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        std::fclose(stdin);
        static TextWriter writer;
        open_text_writer(writer, path);
        write_text(writer, "kept\n");
        fatal_error("stop", "", "");
      },
      testing::ExitedWithCode(1), "stop  \nPress Return to exit\n");
  EXPECT_EQ(visible(read_file(path)), visible("kept\r\n"));
}

// A handler of a signal that ends the run writes out what a directly
// written file holds, and leaves a replacement alone.
TEST(WriteOutDirectWritersNow, WritesWhatADirectWriterHolds) {
  const std::string folder = fresh_folder("folder");
  TextWriter direct;
  open_text_writer(direct, folder + "direct.log");
  write_text(direct, "held\n");
  TextWriter replacing;
  open_replacement_writer(replacing, folder + "out.gpx");
  write_text(replacing, "held\n");
  write_out_direct_writers_now();
  EXPECT_EQ(visible(read_file(folder + "direct.log")), visible("held\r\n"));
  EXPECT_EQ(read_file(unfinished_path_of(replacing)), "");
  write_text(direct, "more\n");
  close_text_writer(direct);
  EXPECT_EQ(visible(read_file(folder + "direct.log")),
            visible("held\r\nmore\r\n"));
}

// Held bytes of whole lines must come out as the same lines read and
// written one by one would: CRs before LFs kept, one put in where missing,
// also at the ends of eight-byte words and of blocks.
TEST(WriteHeldLines, WritesWhatLineByLineWritingWrites) {
  std::vector<std::string> inputs;
  for (const LineCase &row : line_cases()) {
    inputs.push_back(row.input);
  }
  unsigned seed = 7;
  const char alphabet[] = {'a', '\r', '\n', '\n', 'b', '\0', '\r'};
  for (int n = 0; n < 300; ++n) {
    std::string input;
    std::size_t length = static_cast<std::size_t>((n % 40) * (n % 7 + 1));
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      input += alphabet[(seed >> 16) % sizeof alphabet];
    }
    inputs.push_back(input);
  }
  std::string big;
  for (int i = 0; i < 40000; ++i) {
    big += i % 3 ? "<trkpt lat=\"1\">\n" : "  <ele>2</ele>\r\n";
    big += std::string(static_cast<std::size_t>(i % 11), i % 2 ? '\r' : ' ');
  }
  inputs.push_back(big);
  for (const std::string &input : inputs) {
    SCOPED_TRACE(visible(input.substr(0, 80)));
    std::string expected;
    TextWriter line_writer;
    open_string_writer(line_writer, expected);
    TextReader line_reader;
    open_bytes_reader(line_reader, input);
    std::string_view line;
    while (read_line(line_reader, line)) {
      write_text(line_writer, line);
      write_text(line_writer, "\n");
    }

    std::string in_memory;
    TextWriter memory_writer;
    open_string_writer(memory_writer, in_memory);
    TextReader memory_reader;
    open_bytes_reader(memory_reader, input);
    copy_held_text(memory_reader, memory_writer);
    EXPECT_EQ(visible(in_memory), visible(expected));

    const std::string in_path = test_file_path("held_in");
    const std::string out_path = test_file_path("held_out");
    write_file(in_path, input);
    TextReader file_reader;
    open_text_reader(file_reader, in_path);
    TextWriter file_writer;
    open_text_writer(file_writer, out_path);
    copy_held_text(file_reader, file_writer);
    close_text_writer(file_writer);
    EXPECT_TRUE(read_file(out_path) == expected);
  }
}

// A CR that ends one piece of a long text and the LF that begins the next are
// one line end: the writer puts in no second CR, wherever its buffer ends.
TEST(WriteHeldLines, KeepsOneCrWhereTheBufferEndsInALineEnd) {
  // 1 MiB of CR LF line ends, alone and with a bare LF in every other line,
  // which the writer copies into its buffer to put the CR in: under one of
  // the offsets some buffer end falls between a CR and its LF.
  struct Row {
    std::string unit;
    std::string written_unit;
  };
  const std::vector<Row> rows = {
      {"\r\n", "\r\n"},
      {"\r\nx\n", "\r\nx\r\n"},
  };
  for (const Row &row : rows) {
    std::string body;
    std::string written_body;
    while (body.size() < 1024 * 1024) {
      body += row.unit;
      written_body += row.written_unit;
    }
    for (const char *offset : {"", "x", "xy", "xyz"}) {
      for (const char *written_before : {"", "a"}) {
        SCOPED_TRACE(visible(row.unit) + ", offset " + offset + ", before " +
                     written_before);
        const std::string path = test_file_path("crlf");
        TextWriter writer;
        open_text_writer(writer, path);
        write_text(writer, written_before);
        write_held_lines(writer, offset + body);
        close_text_writer(writer);
        const std::string written = read_file(path);
        const std::string expected = written_before + (offset + written_body);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
      }
    }
  }
}

// An LF that lacks its CR before a long stretch of CR LF lines gets its CR:
// the stretch goes to the file as it stands (DIRECT_WRITE, 32 KiB or more),
// the LF before it does not. So does an LF that begins the text, as in a
// file of CR LF lines that begins with an empty line.
TEST(WriteHeldLines, PutsTheCrOfALoneLfBeforeALongStretchThatNeedsNone) {
  std::string crlf_lines;
  while (crlf_lines.size() < 40 * 1024) {
    crlf_lines += "<trkpt lat='1' lon='2'/>\r\n";
  }
  struct Row {
    std::string lines;
    std::string written;
  };
  const std::vector<Row> rows = {
      {"\n" + crlf_lines, "\r\n" + crlf_lines},
      {"x\n" + crlf_lines, "x\r\n" + crlf_lines},
      {crlf_lines + "\n" + crlf_lines, crlf_lines + "\r\n" + crlf_lines},
      {"\n\n" + crlf_lines + "\n", "\r\n\r\n" + crlf_lines + "\r\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.lines.substr(0, 4)));
    const std::string path = test_file_path("lone_lf");
    TextWriter writer;
    open_text_writer(writer, path);
    write_held_lines(writer, row.lines);
    close_text_writer(writer);
    EXPECT_TRUE(read_file(path) == row.written);
  }
}
