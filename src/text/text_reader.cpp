// Text files in the Windows convention read by the tool's own code, so that
// every build treats line ends and Ctrl-Z alike.
#include "text/text_reader.h"

#include "text/line_rules.h"
#include "text/line_search.h"

#include <cstring>

// Bytes a file reader reads at once, a chunk, and the first size of its
// buffer: a line of any usual file fits, and a read takes as much as a
// system call hands over in one go. A longer line grows the buffer. The
// end-to-end cases that catch a run at a given step size their inputs by it
// (READ_CHUNK in tests/e2e/e2e_support.py): killed_run_keeps_its_version_lines,
// those of tests/e2e/changing_input_cases.py, and those fed LONG_START.
static constexpr std::size_t READ_CHUNK = 256 * 1024;

void set_failure_mask(TextReader &reader, unsigned mask) {
  set_mask(reader.mask, reader.state, mask);
}

// Lets a reader of a mapped file hand over its bytes a chunk at a time.
static void start_mapped_reader(TextReader &reader);

void open_text_reader(TextReader &reader, const std::string &path) {
  reader.file.reset(open_file(path, "rb"));
  if (!reader.file) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
    return;
  }
  reader.file_size = regular_file_size(reader.file.get());
  // A regular file is read where the system holds it: no byte is copied,
  // and a long line needs no buffer.
  if (reader.file_size > 0 &&
      map_file(reader.file.get(), reader.file_size, reader.mapped)) {
    start_mapped_reader(reader);
    return;
  }
  // The reader keeps its own buffer, so the file's would only copy twice.
  std::setvbuf(reader.file.get(), nullptr, _IONBF, 0);
  reader.back_end = ReaderBackEnd::BUFFER;
  reader.buffer.reset(new char[READ_CHUNK]);
  reader.capacity = READ_CHUNK;
  reader.data = reader.buffer.get();
}

// Takes the bytes data[from, to), just read, into the reader's account of
// its line ends.
static void take_read_bytes(TextReader &reader, std::size_t from,
                            std::size_t to) {
  std::size_t lines_end = last_line_end(reader.data, from, to);
  if (lines_end > from) {
    reader.lines_end = lines_end;
  }
  std::size_t crlf_from =
      after_last_bare_lf(reader.data, reader.begin, from, to);
  if (crlf_from > from) {
    reader.crlf_from = crlf_from;
  }
}

// Hands the next chunk of the bytes of a bytes reader or a mapped file over,
// as a file reader reads one; they stay where they are. A byte 0x1A ends
// them, looked for in each chunk as it is handed over, so that a mapped
// file's bytes are touched only once they are read.
static bool hand_over_chunk(TextReader &reader) {
  std::size_t from = reader.end;
  std::size_t left = reader.bytes_end - from;
  std::size_t got = reader.chunk < left ? reader.chunk : left;
  std::size_t kept = before_end_of_file(reader.data + from, got);
  if (kept < got) {
    reader.bytes_end = from + kept;
  }
  reader.end = from + kept;
  // A mapped file may go on past its mapping; a byte 0x1A ends it here.
  reader.input_ended = reader.end == reader.bytes_end &&
                       (reader.back_end == ReaderBackEnd::MEMORY || kept < got);
  take_read_bytes(reader, from, reader.end);
  return reader.end > from;
}

static void start_mapped_reader(TextReader &reader) {
  reader.back_end = ReaderBackEnd::MAPPING;
  reader.data = reader.mapped.start;
  reader.bytes_end = reader.mapped.size;
  reader.chunk = READ_CHUNK;
  hand_over_chunk(reader);
}

void open_bytes_reader(TextReader &reader, std::string_view bytes,
                       std::size_t chunk) {
  reader.back_end = ReaderBackEnd::MEMORY;
  reader.data = bytes.data();
  reader.bytes_end = bytes.size();
  reader.chunk = chunk;
  hand_over_chunk(reader);
}

// Returns the capacity for a buffer that holds `kept` bytes and must take a
// chunk more: twice the capacity, or, when the rest of a regular file fits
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

// Takes the `kept` undelivered bytes, just moved to the front of `data`,
// into the reader's offsets.
static void take_moved_bytes(TextReader &reader, std::size_t kept) {
  reader.lines_end -=
      reader.lines_end < reader.begin ? reader.lines_end : reader.begin;
  reader.crlf_from -=
      reader.crlf_from < reader.begin ? reader.crlf_from : reader.begin;
  reader.begin = 0;
  reader.end = kept;
}

// Makes room for a read behind the undelivered bytes. They move to the front
// of the buffer once the delivered bytes before them weigh as much, so that
// no byte is moved more often than the input delivers as many; else the
// buffer grows, and they are copied to the front of the new one.
static void make_room(TextReader &reader) {
  // Half a chunk is the least a read should ask for.
  if (reader.capacity - reader.end >= READ_CHUNK / 2) {
    return;
  }
  std::size_t kept = reader.end - reader.begin;
  if (reader.begin >= kept && reader.capacity - kept >= READ_CHUNK / 2) {
    std::memmove(reader.buffer.get(), reader.buffer.get() + reader.begin, kept);
  } else {
    std::size_t capacity = grown_capacity(reader, kept);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), reader.buffer.get() + reader.begin, kept);
    reader.buffer = std::move(grown);
    reader.capacity = capacity;
  }
  reader.data = reader.buffer.get();
  take_moved_bytes(reader, kept);
}

// Makes a reader of a mapped file that has grown since it was mapped read
// the rest with plain reads: the undelivered bytes move to a buffer of its
// own, and the file is read on from the end of the mapping.
static bool read_on_past_mapping(TextReader &reader) {
  std::size_t kept = reader.end - reader.begin;
  reader.capacity = kept + READ_CHUNK;
  reader.buffer.reset(new char[reader.capacity]);
  std::memcpy(reader.buffer.get(), reader.data + reader.begin, kept);
  reader.data = reader.buffer.get();
  take_moved_bytes(reader, kept);
  reader.read = reader.mapped.size;
  unmap_file(reader.mapped);
  reader.back_end = ReaderBackEnd::BUFFER;
  return seek_file(reader.file.get(), reader.read);
}

// At the end of a mapped file's bytes the file is read to its end as it
// stands now: a file that grew since it was mapped is read on, and one that
// became shorter than its mapping is a read error. Returns false, with the
// input ended, unless the file is read on.
static bool mapping_goes_on(TextReader &reader) {
  std::size_t counted = reader.mapped.size;
  std::size_t size = regular_file_size(reader.file.get());
  if (size > counted && read_on_past_mapping(reader)) {
    return true;
  }
  reader.input_ended = true;
  if (size != counted) {
    gain_state(reader.state, reader.mask, STATE_BAD);
  }
  return false;
}

// Reads the next chunk of the input behind the bytes held. Returns false
// when nothing further is read; a read error gains bad.
static bool read_chunk(TextReader &reader) {
  if (reader.input_ended) {
    return false;
  }
  if (reader.back_end == ReaderBackEnd::MAPPING &&
      reader.end == reader.mapped.size && !mapping_goes_on(reader)) {
    return false;
  }
  if (reader.back_end != ReaderBackEnd::BUFFER) {
    return reader.data && hand_over_chunk(reader);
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
  } else if (got < wanted && reader.read < reader.file_size) {
    // The file ended before the size it had at its opening.
    gain_state(reader.state, reader.mask, STATE_BAD);
  }
  take_read_bytes(reader, reader.end, reader.end + got);
  reader.end += got;
  return got > 0;
}

bool read_line(TextReader &reader, std::string_view &line) {
  std::size_t searched = reader.begin;
  for (;;) {
    const char *start = reader.data + reader.begin;
    std::size_t lf = reader.end;
    if (searched < reader.end) {
      lf = searched +
           find_byte(reader.data + searched, reader.end - searched, '\n');
    }
    if (lf < reader.end) {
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
    line =
        std::string_view(reader.data + reader.begin, reader.end - reader.begin);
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
  return std::string_view(reader.data + reader.begin,
                          held < count ? held : count);
}

std::string_view held_text(const TextReader &reader) {
  return std::string_view(reader.data + reader.begin,
                          reader.end - reader.begin);
}

bool holds_crlf_only(const TextReader &reader, std::size_t offset) {
  return reader.begin + offset >= reader.crlf_from;
}

std::size_t held_lines_size(const TextReader &reader) {
  return reader.lines_end > reader.begin ? reader.lines_end - reader.begin : 0;
}

bool read_more(TextReader &reader) {
  return read_chunk(reader);
}

void release_held(TextReader &reader, std::size_t count) {
  reader.begin += count;
  // Delivered bytes of a mapped file go back to the system a few chunks at
  // a time, so that they take no memory.
  if (reader.back_end == ReaderBackEnd::MAPPING &&
      reader.begin - reader.dropped >= 4 * READ_CHUNK) {
    reader.dropped =
        drop_mapped_bytes(reader.mapped, reader.dropped, reader.begin);
  }
}

void close_text_reader(TextReader &reader) {
  if (!reader.file) {
    return;
  }
  int result = std::fclose(reader.file.release());
  unmap_file(reader.mapped);
  reader.buffer.reset();
  reader.data = nullptr;
  reader.begin = reader.end = reader.lines_end = reader.capacity = 0;
  reader.crlf_from = 0;
  if (result != 0) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
  }
}

bool is_same_file(const TextReader &reader, const std::string &path) {
  return is_same_file(reader.file.get(), path);
}

FileIdentity identity_of_input(const TextReader &reader) {
  if (!reader.file) {
    return FileIdentity();
  }
  return identity_of_system_file(system_file_of(reader.file.get()));
}
