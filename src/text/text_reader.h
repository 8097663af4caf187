// Text files in the Windows convention read through the tool's own buffer,
// so that every build treats line ends and Ctrl-Z alike.
#pragma once
#include "text/file_system.h"
#include "text/stream_state.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A file, or a byte string, read one line at a time. LF ends a line, a CR
// right before it is dropped, and a byte 0x1A ends the input.
struct TextReader {
  OwnedFile file;
  std::unique_ptr<char[]> buffer; // the block buffer of a file reader
  std::size_t capacity = 0;       // size of `buffer`
  std::size_t file_size = 0;      // a regular file's size at its opening
  const char *data = nullptr;     // `buffer`, or the bytes read from memory
  std::size_t begin = 0;          // first byte not yet delivered
  std::size_t end = 0;            // one past the last byte read so far
  std::size_t lines_end = 0;      // one past the last LF read so far
  std::size_t read = 0;           // bytes read from the file so far
  bool input_ended = false;       // no byte follows data[end]
  unsigned state = 0;
  unsigned mask = 0;
};

// Sets the failure mask; raises at once when the reader already holds one of
// its states.
void set_failure_mask(TextReader &reader, unsigned mask);

// Opens the file at `path` for reading. A file that can't be opened gives the
// reader fail, which raises when the mask holds it.
void open_text_reader(TextReader &reader, const std::string &path);

// Makes `reader` deliver the lines of `bytes`, which must outlive it.
void open_bytes_reader(TextReader &reader, std::string_view bytes);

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

// Returns the whole lines that the reader holds and has not delivered, each
// with its line end as read, up to the first line in which `find` finds a
// position: all of them when it finds none. Empty when no whole line is held
// before that one; read_line then reads on.
std::string_view held_lines_before(const TextReader &reader,
                                   std::size_t (*find)(std::string_view));

// Takes the first `count` bytes of the held lines as delivered. `count` ends
// right behind an LF.
void skip_held_lines(TextReader &reader, std::size_t count);

// Appends `lines`, whole lines as held_lines_before gives them, to `text` as
// read_line delivers them, each followed by "\n": a CR right before an LF is
// dropped.
void append_held_lines(std::string &text, std::string_view lines);

// Closes the file; a failed close gains fail.
void close_text_reader(TextReader &reader);

// Tells whether `path` names the file that `reader` has open: the same file
// also through another spelling or a link. False when `path` names no file.
bool is_same_file(const TextReader &reader, const std::string &path);
