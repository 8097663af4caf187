// Text files in the Windows convention read by the tool's own code, so that
// every build treats line ends and Ctrl-Z alike: the account of the lines
// over the bytes of a byte source.
#include "text/text_reader.h"

#include "text/line_rules.h"
#include "text/line_search.h"

void set_failure_mask(TextReader &reader, unsigned mask) {
  set_mask(reader.mask, reader.state, mask);
}

// Takes the bytes data[from, end), just read, into the reader's account of
// its line ends, and returns where the input ends among them: at the first
// byte 0x1A, or at `end`. One search from the end finds the last LF without
// its CR or the last 0x1A, so that a chunk of CR LF line ends is looked at
// once; a byte 0x1A is looked for from the front only where one stands, or
// in front of a bare LF, which a file of LF line ends has near its end.
static std::size_t take_read_bytes(TextReader &reader, std::size_t from,
                                   std::size_t end) {
  const char *data = reader.source.data;
  std::size_t found = after_last_bare_lf_or_end(data, reader.begin, from, end);
  if (found == from) {
    return end;
  }
  // The first 0x1A ends the input; else the byte found is a bare LF.
  std::size_t to = from + before_end_of_file(data + from, found - from);
  std::size_t crlf_from = found;
  if (to < found) {
    crlf_from = after_last_bare_lf(data, reader.begin, from, to);
  } else {
    to = end;
  }
  if (crlf_from > from) {
    reader.crlf_from = crlf_from;
  }
  return to;
}

// Takes `moved`, how far the source moved the undelivered bytes to the front
// of its data (or back, where negative), into the reader's offsets. An
// offset before the bytes kept, as where the last LF without its CR was,
// stays before them.
static void take_moved_bytes(TextReader &reader, std::ptrdiff_t moved) {
  auto shift = [moved](std::size_t &offset) {
    if (moved < 0) {
      offset += static_cast<std::size_t>(-moved);
      return;
    }
    std::size_t down = static_cast<std::size_t>(moved);
    offset -= offset < down ? offset : down;
  };
  shift(reader.begin);
  shift(reader.end);
  shift(reader.crlf_from);
}

// Reads the next chunk of the input behind the bytes held. A byte 0x1A ends
// the input, looked for in each chunk as it is read, so that a mapped file's
// bytes are touched only once they are handed over. Returns false when
// nothing further is read; a read error gains bad, and so does a file cut
// short unless a 0x1A ended it before. The bytes that the failing read got
// are delivered first: it gains bad when the reader reads on past them, as
// a mapped file's read fails only at the first byte that is gone.
static bool read_chunk(TextReader &reader) {
  if (reader.input_ended) {
    if (reader.failed_at_end) {
      reader.failed_at_end = false;
      gain_state(reader.state, reader.mask, STATE_BAD);
    }
    return false;
  }
  SourceRead read;
  bool got = read_source(reader.source, reader.begin, read);
  take_moved_bytes(reader, read.moved);
  std::size_t from = reader.end;
  std::size_t to = from;
  bool ended_by_byte = false;
  if (got) {
    to = take_read_bytes(reader, from, reader.source.end);
    ended_by_byte = to < reader.source.end;
    reader.end = to;
  }
  reader.input_ended = ended_by_byte || reader.source.ended;
  if (read.error || (read.cut_short && !ended_by_byte)) {
    if (to > from) {
      reader.failed_at_end = true;
    } else {
      gain_state(reader.state, reader.mask, STATE_BAD);
    }
  }
  return to > from;
}

void open_text_reader(TextReader &reader, const std::string &path) {
  if (!open_file_source(reader.source, path)) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
  }
}

void open_bytes_reader(TextReader &reader, std::string_view bytes,
                       std::size_t chunk) {
  open_bytes_source(reader.source, bytes, chunk);
  read_chunk(reader);
}

bool read_line(TextReader &reader, std::string_view &line) {
  std::size_t searched = reader.begin;
  for (;;) {
    const char *data = reader.source.data;
    std::size_t lf = reader.end;
    if (searched < reader.end) {
      lf = searched + find_byte(data + searched, reader.end - searched, '\n');
    }
    if (lf < reader.end) {
      const char *start = data + reader.begin;
      std::size_t length = lf - reader.begin;
      reader.begin += length + 1;
      if (has_line_end_cr(start, length, false)) {
        --length;
      }
      line = std::string_view(start, length);
      return true;
    }
    searched = reader.end - reader.begin;
    if (!read_chunk(reader)) {
      break;
    }
    searched += reader.begin;
  }
  if (reader.begin < reader.end) {
    // A last line without a line end counts like the others.
    line = std::string_view(reader.source.data + reader.begin,
                            reader.end - reader.begin);
    reader.begin = reader.end;
    return true;
  }
  line = std::string_view();
  gain_state(reader.state, reader.mask, STATE_FAIL | STATE_EOF);
  return false;
}

std::string_view peek_bytes(TextReader &reader, std::size_t count) {
  while (reader.end - reader.begin < count && read_chunk(reader)) {
  }
  std::size_t held = reader.end - reader.begin;
  return std::string_view(reader.source.data + reader.begin,
                          held < count ? held : count);
}

bool read_more(TextReader &reader) {
  return read_chunk(reader);
}

void close_text_reader(TextReader &reader) {
  if (!reader.source.file) {
    return;
  }
  bool closed = close_source(reader.source);
  reader.begin = reader.end = reader.crlf_from = 0;
  reader.failed_at_end = false;
  if (!closed) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
  }
}

FileIdentity identity_of_input(const TextReader &reader) {
  if (!reader.source.file) {
    return FileIdentity();
  }
  return identity_of_system_file(system_file_of(reader.source.file.get()));
}
