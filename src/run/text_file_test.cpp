// Tests of the text-file layer: line reading, CR LF writing and stream states.
#include "run/text_file.h"

#include "run/fatal_error.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Shows CR, LF, 0x1A and NUL so that a failing comparison can be read.
static std::string visible(const std::string &bytes) {
  std::string shown;
  for (char c : bytes) {
    switch (c) {
    case '\r':
      shown += "<CR>";
      break;
    case '\n':
      shown += "<LF>";
      break;
    case '\x1a':
      shown += "<SUB>";
      break;
    case '\0':
      shown += "<NUL>";
      break;
    default:
      shown += c;
    }
  }
  return shown;
}

static std::string temp_path(const std::string &name) {
  return test_file_path(name);
}

static std::vector<std::string> all_lines(TextReader &reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (read_line(reader, line)) {
    lines.emplace_back(line);
  }
  return lines;
}

struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

static const std::vector<LineCase> &line_cases() {
  static const std::vector<LineCase> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"\r", {"\r"}},
      {"last", {"last"}},
      {"a\n\n\nb\n", {"a", "", "", "b"}},
      {"\n", {""}},
      {"a\x1a"
       "b\nc\n",
       {"a"}},
      {"a\n\x1a\nb\n", {"a"}},
      {"a\r\x1a", {"a\r"}},
      {std::string("n\0l\nx\0", 6),
       {std::string("n\0l", 3), std::string("x\0", 2)}},
      {"\xef\xbb\xbf\xc3\xa9\xff\n", {"\xef\xbb\xbf\xc3\xa9\xff"}},
  };
  return cases;
}

TEST(ReadLine, SplitsBytesIntoLines) {
  for (const LineCase &row : line_cases()) {
    SCOPED_TRACE(visible(row.input));
    TextReader reader;
    open_bytes_reader(reader, row.input);
    EXPECT_EQ(all_lines(reader), row.lines);
    EXPECT_EQ(reader.state, STATE_FAIL | STATE_EOF);
  }
}

TEST(ReadLine, SplitsFilesLikeBytes) {
  for (const LineCase &row : line_cases()) {
    SCOPED_TRACE(visible(row.input));
    const std::string path = temp_path("lines");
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
  const std::string path = temp_path("blocks");
  write_file(path, bytes);
  TextReader reader;
  open_text_reader(reader, path);
  EXPECT_TRUE(all_lines(reader) == expected);
}

TEST(ReadLine, StopsAtCtrlZInALaterBlock) {
  std::string bytes(600 * 1024, 'a');
  bytes += "\n\x1a"
           "after\n";
  const std::string path = temp_path("ctrlz");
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
    const std::string path = temp_path("peek");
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
  open_text_reader(quiet, temp_path("does-not-exist"));
  EXPECT_EQ(quiet.state, STATE_FAIL);

  TextReader strict;
  set_failure_mask(strict, STATE_FAIL | STATE_BAD);
  try {
    open_text_reader(strict, temp_path("does-not-exist"));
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

TEST(SetFailureMask, RaisesAtOnceOnAStateAlreadyHeld) {
  TextReader reader;
  open_text_reader(reader, temp_path("does-not-exist"));
  EXPECT_THROW(set_failure_mask(reader, STATE_FAIL), StreamFailure);
  EXPECT_NO_THROW(set_failure_mask(reader, STATE_BAD));
}

TEST(FailureText, NamesBadBeforeFail) {
  EXPECT_STREQ(failure_text(StreamFailure{STATE_FAIL}), "ios::failbit set");
  EXPECT_STREQ(failure_text(StreamFailure{STATE_BAD}), "ios::badbit set");
  EXPECT_STREQ(failure_text(StreamFailure{STATE_FAIL | STATE_BAD}),
               "ios::badbit set");
}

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
    const std::string path = temp_path("write");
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
  const std::string path = temp_path("big");
  TextWriter writer;
  open_text_writer(writer, path);
  write_text(writer, text);
  close_text_writer(writer);
  EXPECT_TRUE(read_file(path) == expected);
}

TEST(OpenTextWriter, UnwritablePathGainsFail) {
  TextWriter quiet;
  open_text_writer(quiet, temp_path("no-such-dir/out.gpx"));
  EXPECT_EQ(quiet.state, STATE_FAIL);
  // Without a mask, writes to it are lost silently.
  EXPECT_NO_THROW(write_text(quiet, "lost\n"));
  EXPECT_NO_THROW(close_text_writer(quiet));

  TextWriter strict;
  set_failure_mask(strict, STATE_FAIL | STATE_BAD);
  EXPECT_THROW(open_text_writer(strict, temp_path("no-such-dir/out.gpx")),
               StreamFailure);
}

// A folder of the test's own, so that the unfinished files found in it are
// the test's.
static std::string fresh_folder(const std::string &tag) {
  const std::filesystem::path folder = temp_path(tag);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  return folder.string() + "/";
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

static std::string with_crs(const std::string &text) {
  std::string converted;
  for (char c : text) {
    converted += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return converted;
}

// The output is written beside the file it replaces, which keeps its
// content until the close renames the output over it.
TEST(OpenReplacingTextWriter, ReplacesTheFileWhenClosed) {
  for (bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "as a new file");
    const std::string folder = fresh_folder("folder");
    const std::string path = folder + "out.gpx";
    if (earlier) {
      write_file(path, "earlier");
    }
    TextWriter writer;
    set_failure_mask(writer, STATE_FAIL | STATE_BAD);
    open_replacing_text_writer(writer, path);
    write_text(writer, long_text());
    std::vector<std::string> during = files_in(folder);
    EXPECT_EQ(during.size(), earlier ? 2u : 1u);
    EXPECT_TRUE(std::filesystem::file_size(writer.replacement.unfinished_path) >
                0);
    EXPECT_EQ(read_file(path), earlier ? "earlier" : "");
    close_text_writer(writer);
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
    EXPECT_TRUE(read_file(path) == with_crs(long_text()));
  }
}

// A writer that is taken down without its close, or whose files are made
// safe for the end of the process, replaces nothing.
TEST(OpenReplacingTextWriter, ReplacesNothingUnlessClosed) {
  for (bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "made safe for the end" : "taken down");
    const std::string folder = fresh_folder("folder");
    const std::string path = folder + "out.gpx";
    write_file(path, "earlier");
    {
      TextWriter writer;
      open_replacing_text_writer(writer, path);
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

TEST(OpenReplacingTextWriterDeathTest, AReportReplacesNothing) {
  const std::string folder = fresh_folder("folder");
  const std::string path = folder + "out.gpx";
  write_file(path, "earlier");
  EXPECT_EXIT(
      {
        std::fclose(stdin);
        // The process ends inside fatal_error, so the writer is never taken
        // down.
        TextWriter writer;
        open_replacing_text_writer(writer, path);
        write_text(writer, long_text());
        fatal_error("stop", "", "");
      },
      testing::ExitedWithCode(1), "stop  \nPress Return to exit\n");
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"out.gpx"});
  EXPECT_EQ(read_file(path), "earlier");
}

TEST(OpenReplacingTextWriter, UnwritablePathGainsFail) {
  TextWriter writer;
  set_failure_mask(writer, STATE_FAIL | STATE_BAD);
  EXPECT_THROW(
      open_replacing_text_writer(writer, temp_path("no-such-dir/out.gpx")),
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
  const std::string path = temp_path("kept");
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

TEST(IsSameFile, TellsFilesApartByIdentity) {
  const std::string path = temp_path("same");
  std::string other = temp_path("other");
  write_file(path, "x");
  write_file(other, "x");
  TextReader reader;
  open_text_reader(reader, path);
  EXPECT_TRUE(is_same_file(reader, path));
  EXPECT_TRUE(is_same_file(reader, "./" + path));
  EXPECT_FALSE(is_same_file(reader, other));
  EXPECT_FALSE(is_same_file(reader, temp_path("missing")));
}

// Copies `input` as the rewriter copies text outside waypoints: the held
// lines in one go, every other line by read_line.
static void copy_by_held_lines(TextReader &reader, TextWriter &writer) {
  std::string_view line;
  for (;;) {
    std::string_view held = held_lines(reader);
    write_held_lines(writer, held);
    skip_held_lines(reader, held.size());
    if (!read_line(reader, line)) {
      break;
    }
    write_text(writer, line);
    write_text(writer, "\n");
  }
}

// Held lines must come out as the same lines read and written one by one
// would: CRs before LFs kept, one put in where missing, also at the ends of
// eight-byte words and of blocks.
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

    // The same lines gathered into a block, as an open waypoint gathers them.
    std::string gathered;
    std::string expected_gathered;
    TextReader gather_reader;
    open_bytes_reader(gather_reader, input);
    append_held_lines(gathered, held_lines(gather_reader));
    skip_held_lines(gather_reader, held_lines(gather_reader).size());
    TextReader check_reader;
    open_bytes_reader(check_reader, input);
    for (std::size_t taken = 0;
         taken < gathered.size() && read_line(check_reader, line);) {
      expected_gathered += std::string(line) + "\n";
      taken = expected_gathered.size();
    }
    EXPECT_EQ(visible(gathered), visible(expected_gathered));

    std::string in_memory;
    TextWriter memory_writer;
    open_string_writer(memory_writer, in_memory);
    TextReader memory_reader;
    open_bytes_reader(memory_reader, input);
    copy_by_held_lines(memory_reader, memory_writer);
    EXPECT_EQ(visible(in_memory), visible(expected));

    const std::string in_path = temp_path("held_in");
    const std::string out_path = temp_path("held_out");
    write_file(in_path, input);
    TextReader file_reader;
    open_text_reader(file_reader, in_path);
    TextWriter file_writer;
    open_text_writer(file_writer, out_path);
    copy_by_held_lines(file_reader, file_writer);
    close_text_writer(file_writer);
    EXPECT_TRUE(read_file(out_path) == expected);
  }
}

// Returns what copy_by_held_lines writes when it copies the file `input`
// into another file.
static std::string copy_file_by_held_lines(const std::string &input) {
  const std::string in_path = temp_path("copy_in");
  const std::string out_path = temp_path("copy_out");
  write_file(in_path, input);
  TextReader reader;
  open_text_reader(reader, in_path);
  TextWriter writer;
  open_text_writer(writer, out_path);
  copy_by_held_lines(reader, writer);
  close_text_writer(writer);
  return read_file(out_path);
}

// Returns `lines` as a file writer writes them: each with CR LF.
static std::string crlf_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    text += line + "\r\n";
  }
  return text;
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

// Returns the lines of `text`, which holds no 0x1A: LF ends a line, and a CR
// right before it is dropped.
static std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos;
       lf = text.find('\n', start)) {
    std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

// The held lines end at the last LF read, also when the bytes behind it were
// moved to the front of the buffer and no LF followed them: a last line
// without a line end that begins in one block and ends in the next.
TEST(HeldLines, EndAtTheLastLineEndWhenALastLineCrossesABlock) {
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
    std::vector<std::string> expected = lines_of(row.lines);
    expected.push_back(row.last);
    std::string copied = copy_file_by_held_lines(row.lines + row.last);
    EXPECT_EQ(copied.size(), crlf_lines(expected).size());
    EXPECT_TRUE(copied == crlf_lines(expected));
  }
}

// A byte 0x1A ends the input also in a block before the last one: nothing
// behind it is read, by read_line nor as held lines.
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
    const std::vector<std::string> expected = lines_of(row.before);

    const std::string path = temp_path("ctrlz");
    write_file(path, input);
    TextReader reader;
    open_text_reader(reader, path);
    std::vector<std::string> lines = all_lines(reader);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected);

    std::string copied = copy_file_by_held_lines(input);
    EXPECT_EQ(copied.size(), crlf_lines(expected).size());
    EXPECT_TRUE(copied == crlf_lines(expected));
  }
}

// A CR that ends one piece of a long text and the LF that begins the next are
// one line end: the writer puts in no second CR, wherever its buffer ends.
TEST(WriteHeldLines, KeepsOneCrWhereTheBufferEndsInALineEnd) {
  // Every other byte a CR: some buffer end falls between a CR and its LF
  // under one of these offsets.
  std::string body(1024 * 1024, '\n');
  for (std::size_t i = 0; i < body.size(); i += 2) {
    body[i] = '\r';
  }
  const char *const offsets[] = {"", "x", "xy", "xyz"};
  for (const char *offset : offsets) {
    for (const char *written_before : {"", "a"}) {
      SCOPED_TRACE(std::string("offset ") + offset + ", before " +
                   written_before);
      const std::string text = offset + body;
      const std::string path = temp_path("crlf");
      TextWriter writer;
      open_text_writer(writer, path);
      write_text(writer, written_before);
      write_held_lines(writer, text);
      close_text_writer(writer);
      const std::string written = read_file(path);
      EXPECT_EQ(written.size(), text.size() + std::strlen(written_before));
      EXPECT_TRUE(written == written_before + text);
    }
  }
}

// Files on two file systems may have the same inode number: the roots of
// /proc and /sys both have inode 1 on Linux.
TEST(IsSameFile, TellsFileSystemsApart) {
#ifdef _WIN32
  GTEST_SKIP() << "/proc and /sys are file systems of Linux";
#else
  struct stat proc_root;
  struct stat sys_root;
  if (stat("/proc", &proc_root) != 0 || stat("/sys", &sys_root) != 0) {
    GTEST_SKIP() << "no /proc or no /sys on this system";
  }
  if (proc_root.st_ino != sys_root.st_ino ||
      proc_root.st_dev == sys_root.st_dev) {
    GTEST_SKIP() << "/proc and /sys don't share an inode number across two "
                    "file systems here";
  }
  const std::string proc = "/proc";
  TextReader reader;
  open_text_reader(reader, proc);
  ASSERT_EQ(reader.state, 0u);
  EXPECT_TRUE(is_same_file(reader, proc));
  EXPECT_FALSE(is_same_file(reader, "/sys"));
#endif
}
