// Text files in the Windows convention, read and written through the tool's
// own buffers so that every build treats line ends and Ctrl-Z alike.
#pragma once
#include "run/unfinished_file.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Stream states. A failure mask is a set of STATE_FAIL and STATE_BAD.
constexpr unsigned STATE_FAIL = 1;
constexpr unsigned STATE_BAD = 2;
constexpr unsigned STATE_EOF = 4;

// Raised when a stream gains a state that its failure mask holds; `states`
// are the states that raised it.
struct StreamFailure {
  unsigned states;
};

// Returns "ios::badbit set" when bad is among the states that raised
// `failure`, else "ios::failbit set".
const char *failure_text(const StreamFailure &failure);

// A file, or a byte string, read one line at a time. LF ends a line, a CR
// right before it is dropped, and a byte 0x1A ends the input.
struct TextReader {
  std::FILE *file = nullptr;
  char *buffer = nullptr;   // owned block buffer of a file reader
  std::size_t capacity = 0; // size of `buffer`
  const char *data = nullptr;
  std::size_t begin = 0;     // first byte not yet delivered
  std::size_t end = 0;       // one past the last byte read so far
  std::size_t lines_end = 0; // one past the last LF read so far
  bool input_ended = false;  // no byte follows data[end]
  unsigned state = 0;
  unsigned mask = 0;

  TextReader() = default;
  TextReader(const TextReader &) = delete;
  TextReader &operator=(const TextReader &) = delete;
  ~TextReader();
};

// A file, or a byte string, written through a buffer; every "\n" written
// reaches it as CR LF.
struct TextWriter {
  std::FILE *file = nullptr;
  std::string *sink = nullptr; // the string of an in-memory writer
  char *buffer = nullptr;
  std::size_t used = 0;
  unsigned state = 0;
  unsigned mask = 0;
  TextWriter *next_open = nullptr; // the list that fatal_error flushes
  Replacement replacement;         // empty for a file written directly

  TextWriter() = default;
  TextWriter(const TextWriter &) = delete;
  TextWriter &operator=(const TextWriter &) = delete;
  ~TextWriter();
};

// Sets the failure mask; raises at once when the stream already holds one of
// its states.
void set_failure_mask(TextReader &reader, unsigned mask);
void set_failure_mask(TextWriter &writer, unsigned mask);

// Opens the file at `path` for reading. A file that can't be opened gives the
// reader fail, which raises when the mask holds it.
void open_text_reader(TextReader &reader, const std::string &path);

// Makes `reader` deliver the lines of `bytes`, which must outlive it.
void open_bytes_reader(TextReader &reader, std::string_view bytes);
// Bytes are never taken for a path: in-memory input is opened with
// open_bytes_reader.
void open_text_reader(TextReader &reader, std::string_view bytes) = delete;

// Reads the next line, without its line end, into `line`, which stays valid
// until the next call. At the end of the input returns false and gains fail
// and end-of-file; a read error gains bad. Either raises when the mask holds
// the state gained.
bool read_line(TextReader &reader, std::string_view &line);

// Tells whether read_line has no line left to deliver, known without reading
// on: the input has ended and every byte of it has been delivered. The last
// line delivered then stays where it is.
bool at_end_of_input(const TextReader &reader);
// Returns the first bytes that the reader has not delivered, at most `count`,
// reading on when it holds fewer; fewer only at the end of the input. A read
// error gains bad.
std::string_view peek_bytes(TextReader &reader, std::size_t count);

// Returns the complete lines that the reader holds and has not delivered,
// each with its line end as read: the bytes up to the last LF read so far.
// Empty when no whole line is held; read_line then reads on.
std::string_view held_lines(const TextReader &reader);

// Takes the first `count` bytes of held_lines as delivered. `count` ends
// right behind an LF.
void skip_held_lines(TextReader &reader, std::size_t count);

// Appends `lines`, whole lines as held_lines gives them, to `text` as
// read_line delivers them, each followed by "\n": a CR right before an LF is
// dropped.
void append_held_lines(std::string &text, std::string_view lines);

// Closes the file; a failed close gains fail.
void close_text_reader(TextReader &reader);

// Creates the file at `path`, or empties it, for writing. A file that can't be
// opened gives the writer fail.
void open_text_writer(TextWriter &writer, const std::string &path);

// Opens `writer` for the output at `path`. A regular file there, or none, is
// replaced only when close_text_writer completes the output, and stays as it
// was until then and after any failure; another file, such as a device, is
// written directly. A file that can't be written gives the writer fail.
void open_replacing_text_writer(TextWriter &writer, const std::string &path);

// Makes `writer` append to `sink`, which must outlive it.
void open_string_writer(TextWriter &writer, std::string &sink);
// A path that is not const would pick a string sink over a path: in-memory
// output is opened with open_string_writer, and paths are passed as const.
void open_text_writer(TextWriter &writer, std::string &sink) = delete;

// Writes `text` with every "\n" as CR LF. A write that the file does not take
// in full, or any write on a stream that is not good, gains bad.
void write_text(TextWriter &writer, std::string_view text);

// Writes `lines`, whole lines as held_lines gives them, as read_line and
// write_text would write them line by line: each LF as CR LF, a CR that
// already stands before an LF kept as the CR of that line end.
void write_held_lines(TextWriter &writer, std::string_view lines);

// Writes out the buffer and flushes the file; a failure gains bad.
void flush_text_writer(TextWriter &writer);

// Flushes and closes the file; a failed close gains fail. The output of a
// replacing writer is also synced to the disk (a failure gains bad) and
// renamed over the file it replaces; a writer that is not good, or a failed
// close or rename, removes it instead and gains fail.
void close_text_writer(TextWriter &writer);

// Writes out what every open writer still buffers, raising nothing; an
// unfinished output is removed instead. Called when the process is about to
// end.
void flush_open_text_writers();

// Tells whether `path` names the file that `reader` has open: the same file
// also through another spelling or a link. False when `path` names no file.
bool is_same_file(const TextReader &reader, const std::string &path);
