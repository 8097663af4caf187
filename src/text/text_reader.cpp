// Text files in the Windows convention read through the tool's own buffer,
// so that every build treats line ends and Ctrl-Z alike.
#include "text/text_reader.h"

#include "text/line_rules.h"

#include <cstring>

// Bytes a file reader asks for at once, and the first size of its buffer: a
// line of any usual file fits, and a read takes as much as a system call
// hands over in one go. A longer line grows the buffer.
static constexpr std::size_t READ_BLOCK = 256 * 1024;

void set_failure_mask(TextReader &reader, unsigned mask) {
  set_mask(reader.mask, reader.state, mask);
}

void open_text_reader(TextReader &reader, const std::string &path) {
  reader.file.reset(open_file(path, "rb"));
  if (!reader.file) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
    return;
  }
  // The reader keeps its own buffer, so the file's would only copy twice.
  std::setvbuf(reader.file.get(), nullptr, _IONBF, 0);
  reader.buffer.reset(new char[READ_BLOCK]);
  reader.capacity = READ_BLOCK;
  reader.file_size = regular_file_size(reader.file.get());
  reader.data = reader.buffer.get();
}

// Returns one past the last LF in data[from, to), or `from` when there is
// none.
static std::size_t last_line_end(const char *data, std::size_t from,
                                 std::size_t to) {
  while (to > from && data[to - 1] != '\n') {
    --to;
  }
  return to;
}

void open_bytes_reader(TextReader &reader, std::string_view bytes) {
  reader.data = bytes.data();
  reader.end = before_end_of_file(bytes.data(), bytes.size());
  reader.input_ended = true;
  reader.lines_end = last_line_end(reader.data, 0, reader.end);
}

// Returns the capacity for a buffer that holds `kept` bytes and must take a
// block more: twice the capacity, or, when the rest of a regular file fits
// in no more than four times it, exactly the kept bytes and that rest. A
// file of one long line is then read into one buffer of its size, and grows
// no buffer it would have to copy twice.
static std::size_t grown_capacity(const TextReader &reader, std::size_t kept) {
  std::size_t rest =
      reader.file_size > reader.read ? reader.file_size - reader.read : 0;
  // One byte more than the rest, so that the read that takes it also finds
  // the end of the file.
  std::size_t whole = kept + rest + 1;
  if (rest > 0 && whole > reader.capacity && whole <= 4 * reader.capacity) {
    return whole;
  }
  return 2 * reader.capacity;
}

// Makes room behind the undelivered bytes: moves them to the front of the
// buffer, and grows the buffer when they fill it.
static void make_room(TextReader &reader) {
  std::size_t kept = reader.end - reader.begin;
  if (reader.begin > 0) {
    std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin, kept);
    reader.lines_end -=
        reader.lines_end < reader.begin ? reader.lines_end : reader.begin;
    reader.begin = 0;
    reader.end = kept;
  }
  // Half a block is the least a read should ask for.
  if (reader.capacity - kept >= READ_BLOCK / 2) {
    return;
  }
  std::size_t capacity = grown_capacity(reader, kept);
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), reader.buffer.get(), kept);
  reader.buffer = std::move(grown);
  reader.data = reader.buffer.get();
  reader.capacity = capacity;
}

// Reads the next block of the file behind the bytes held. Returns false when
// nothing further is read; a read error gains bad.
static bool read_block(TextReader &reader) {
  if (reader.input_ended || !reader.file) {
    return false;
  }
  make_room(reader);
  char *target = reader.buffer.get() + reader.end;
  std::size_t wanted = reader.capacity - reader.end;
  std::size_t got = std::fread(target, 1, wanted, reader.file.get());
  reader.read += got;
  if (got < wanted) {
    reader.input_ended = true;
    if (std::ferror(reader.file.get())) {
      gain_state(reader.state, reader.mask, STATE_BAD);
    }
  }
  std::size_t kept = before_end_of_file(target, got);
  if (kept < got) {
    got = kept;
    reader.input_ended = true;
  }
  std::size_t lines_end =
      last_line_end(reader.data, reader.end, reader.end + got);
  if (lines_end > reader.end) {
    reader.lines_end = lines_end;
  }
  reader.end += got;
  return got > 0;
}

bool read_line(TextReader &reader, std::string_view &line) {
  std::size_t searched = reader.begin;
  for (;;) {
    const char *start = reader.data + reader.begin;
    const void *lf = nullptr;
    if (searched < reader.end) {
      lf = std::memchr(reader.data + searched, '\n', reader.end - searched);
    }
    if (lf) {
      std::size_t length =
          static_cast<std::size_t>(static_cast<const char *>(lf) - start);
      reader.begin += length + 1;
      if (has_line_end_cr(start, length, false)) {
        --length;
      }
      line = std::string_view(start, length);
      return true;
    }
    searched = reader.end - reader.begin;
    if (!read_block(reader)) {
      break;
    }
    searched += reader.begin;
  }
  if (reader.begin < reader.end) {
    // A last line without a line end counts like the others.
    line =
        std::string_view(reader.data + reader.begin, reader.end - reader.begin);
    reader.begin = reader.end;
    return true;
  }
  line = std::string_view();
  gain_state(reader.state, reader.mask, STATE_FAIL | STATE_EOF);
  return false;
}

bool at_end_of_input(const TextReader &reader) {
  return reader.input_ended && reader.begin == reader.end;
}

std::string_view peek_bytes(TextReader &reader, std::size_t count) {
  while (reader.end - reader.begin < count && read_block(reader)) {
  }
  std::size_t held = reader.end - reader.begin;
  return std::string_view(reader.data + reader.begin,
                          held < count ? held : count);
}

std::string_view held_lines_before(const TextReader &reader,
                                   std::size_t (*find)(std::string_view)) {
  if (reader.lines_end <= reader.begin) {
    return std::string_view();
  }
  std::string_view lines(reader.data + reader.begin,
                         reader.lines_end - reader.begin);
  std::size_t found = find(lines);
  if (found == std::string_view::npos) {
    return lines;
  }
  // The line that holds what was found is left for a step of its own.
  std::size_t line_end = lines.rfind('\n', found);
  return lines.substr(0, line_end == std::string_view::npos ? 0 : line_end + 1);
}

void skip_held_lines(TextReader &reader, std::size_t count) {
  reader.begin += count;
}

void append_held_lines(std::string &text, std::string_view lines) {
  std::size_t run = 0; // the first byte not yet appended
  for (std::size_t lf = lines.find('\n'); lf != std::string_view::npos;
       lf = lines.find('\n', lf + 1)) {
    // The CR of a CR LF line end is dropped: the bytes before it go first.
    if (has_line_end_cr(lines.data(), lf, false)) {
      text.append(lines.data() + run, lf - 1 - run);
      run = lf;
    }
  }
  text.append(lines.data() + run, lines.size() - run);
}

void close_text_reader(TextReader &reader) {
  if (!reader.file) {
    return;
  }
  int result = std::fclose(reader.file.release());
  reader.buffer.reset();
  reader.data = nullptr;
  reader.begin = reader.end = reader.lines_end = reader.capacity = 0;
  if (result != 0) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
  }
}

bool is_same_file(const TextReader &reader, const std::string &path) {
  return is_same_file(reader.file.get(), path);
}
