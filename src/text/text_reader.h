// Text files in the Windows convention read through the tool's own buffer,
// so that every build treats line ends and Ctrl-Z alike.
#pragma once
#include "text/file_system.h"
#include "text/mapped_file.h"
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
  std::size_t crlf_from = 0;   // no LF that lacks its CR from here on, so far
  std::size_t read = 0;        // bytes read from the file so far
  std::size_t bytes_end = 0;   // a bytes reader's bytes before any 0x1A
  std::size_t bytes_block = 0; // the bytes it hands over at once
  MappedFile mapped;           // a regular file read in place
  std::size_t dropped = 0;     // bytes of it given back to the system
  bool input_ended = false;    // no byte follows data[end]
  unsigned state = 0;
  unsigned mask = 0;
};

// Sets the failure mask; raises at once when the reader already holds one of
// its states.
void set_failure_mask(TextReader &reader, unsigned mask);

// Opens the file at `path` for reading. A file that can't be opened gives the
// reader fail, which raises when the mask holds it. A regular file is read
// to its end as it stands when the reader gets there, with what was
// appended meanwhile; one that ends before its size at the opening gains
// bad, as a read error does.
void open_text_reader(TextReader &reader, const std::string &path);

// Makes `reader` deliver the lines of `bytes`, which must outlive it, handed
// over `block` bytes at a time as a file reader reads its blocks: all at
// once unless a test asks for its blocks to end elsewhere.
void open_bytes_reader(TextReader &reader, std::string_view bytes,
                       std::size_t block = std::string_view::npos);

// Reads the next line, without its line end, into `line`, which stays valid
// until the next call. At the end of the input returns false and gains fail
// and end-of-file; a read error gains bad. Either raises when the mask holds
// the state gained.
bool read_line(TextReader &reader, std::string_view &line);

// Returns the first bytes that the reader has not delivered, at most `count`,
// reading on when it holds fewer; fewer only at the end of the input. A read
// error gains bad.
std::string_view peek_bytes(TextReader &reader, std::size_t count);

// Returns every byte that the reader holds and has not delivered, as read:
// whole lines with their line ends, and perhaps the start of a line whose end
// is not read yet. At the end of the input that is the last line, without a
// line end.
std::string_view held_text(const TextReader &reader);

// Tells whether the bytes of held_text from `offset` on hold no LF that
// lacks the CR of a CR LF: write_crlf_lines takes them.
bool holds_crlf_only(const TextReader &reader, std::size_t offset);

// Returns how many bytes of held_text are whole lines: one past its last LF.
std::size_t held_lines_size(const TextReader &reader);

// Reads the next block of the input behind the held bytes. held_text may
// move, but keeps its offsets. Returns false when nothing further is read:
// the input has ended. A read error gains bad.
bool read_more(TextReader &reader);

// Takes the first `count` bytes of held_text as delivered.
void release_held(TextReader &reader, std::size_t count);

// Closes the file; a failed close gains fail.
void close_text_reader(TextReader &reader);

// Tells whether `path` names the file that `reader` has open: the same file
// also through another spelling or a link. False when `path` names no file.
bool is_same_file(const TextReader &reader, const std::string &path);
