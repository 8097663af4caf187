// Text files in the Windows convention read by the tool's own code, so that
// every build treats line ends and Ctrl-Z alike.
#pragma once
#include "text/byte_source.h"
#include "text/stream_state.h"

#include <cstddef>
#include <string>
#include <string_view>

// A file, or a byte string, read in the Windows text convention: LF ends a
// line, a CR right before it is dropped, and a byte 0x1A ends the input. Its
// bytes come from a byte source; the reader keeps the account of its lines.
// It is read in one of two ways, never both on one reader:
// - a line at a time, with read_line, as the translation file is read;
// - as held bytes with their line ends as read, with read_held (or
//   read_more), held_text and release_held, as the rewriter reads the
//   waypoint file without copying a byte. peek_bytes looks ahead in either
//   way.
struct TextReader {
  ByteSource source;
  // What of the source's bytes the reader has read and delivered, counted
  // from `source.data`.
  std::size_t begin = 0;     // first byte not yet delivered
  std::size_t end = 0;       // one past the last byte read, before any 0x1A
  std::size_t crlf_from = 0; // no LF that lacks its CR from here on, so far
  bool input_ended = false;  // no byte follows data[end]
  // The read that ended the input failed after it got its bytes: bad once
  // the reader reads on past them.
  bool failed_at_end = false;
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
// over `chunk` bytes at a time as a file reader reads its chunks: all at
// once unless a test asks for its chunks to end elsewhere.
void open_bytes_reader(TextReader &reader, std::string_view bytes,
                       std::size_t chunk = std::string_view::npos);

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
inline std::string_view held_text(const TextReader &reader) {
  return std::string_view(reader.source.data + reader.begin,
                          reader.end - reader.begin);
}

// Tells whether the bytes of held_text from `offset` on hold no LF that
// lacks the CR of a CR LF, so that they can be written as they stand
// (write_held in text_writer.h asks).
inline bool holds_crlf_only(const TextReader &reader, std::size_t offset) {
  return reader.begin + offset >= reader.crlf_from;
}

// Reads the next chunk of the input behind the held bytes. held_text may
// move, but keeps its offsets. Returns false when nothing further is read:
// the input has ended. A read error gains bad.
bool read_more(TextReader &reader);

// Takes the first `count` bytes of held_text as delivered.
inline void release_held(TextReader &reader, std::size_t count) {
  reader.begin += count;
}

// Reads the input to its end as held bytes: after each chunk read, and
// first for what the reader holds already, calls `take(false)`, which takes
// what it may of held_text and releases what it took; once the input has
// ended, calls `take(true)`, which takes all that is left. A read error
// gains bad.
template <typename Take> void read_held(TextReader &reader, Take take) {
  do {
    take(false);
  } while (read_more(reader));
  take(true);
}

// Closes the file; a failed close gains fail.
void close_text_reader(TextReader &reader);

// Returns the identity of the file that `reader` has open; not known for a
// byte string.
FileIdentity identity_of_input(const TextReader &reader);
