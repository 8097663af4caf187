// Text files in the Windows convention read through the tool's own buffer,
// so that every build treats line ends and Ctrl-Z alike.
#include "text/text_reader.h"

#include "text/line_rules.h"
#include "text/vector_code.h"

#include <cstring>

// Bytes a file reader asks for at once, and the first size of its buffer: a
// line of any usual file fits, and a read takes as much as a system call
// hands over in one go. A longer line grows the buffer. The end-to-end cases
// that catch a run at a given step size their inputs by it (READ_BLOCK in
// tests/e2e/e2e_support.py): killed_run_keeps_its_version_lines, those of
// tests/e2e/changing_input_cases.py, and those fed LONG_START.
static constexpr std::size_t READ_BLOCK = 256 * 1024;

void set_failure_mask(TextReader &reader, unsigned mask) {
  set_mask(reader.mask, reader.state, mask);
}

// Lets a reader of a mapped file hand over its bytes a block at a time.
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
  reader.buffer.reset(new char[READ_BLOCK]);
  reader.capacity = READ_BLOCK;
  reader.data = reader.buffer.get();
}

// Returns one past the last LF in data[from, to), or `from` when there is
// none. A block without any LF, such as one of a file written on a single
// line, is searched sixteen bytes at a time.
static std::size_t last_line_end(const char *data, std::size_t from,
                                 std::size_t to) {
#if defined(TARNWICK_SSE2)
  for (; to >= from + 16; to -= 16) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + to - 16));
    unsigned lf = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    if (lf != 0) {
      // One past the highest LF among the sixteen.
      return to - 16 + 32 - static_cast<std::size_t>(__builtin_clz(lf));
    }
  }
#endif
  while (to > from && data[to - 1] != '\n') {
    --to;
  }
  return to;
}

#if defined(TARNWICK_SSE2)
// The LFs among the sixteen bytes at `at` that no CR stands right before, as
// bytes of 0xFF; it reads the byte before `at` too.
static inline __m128i bare_lfs_at(const char *at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
  __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at - 1));
  return _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')),
                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
}
#endif

// Returns one past the last LF in data[from, to) that no CR stands right
// before, or `from` when there is none. The byte before `from` is read as
// well when `from` is not the first byte held; before the first it counts as
// no CR. The search runs from the end, so that it ends at once in a file of
// LF line ends.
static std::size_t after_last_bare_lf(const char *data, std::size_t first,
                                      std::size_t from, std::size_t to) {
#if defined(TARNWICK_SSE2)
  // Sixty-four bytes a round while none is found, as in a file of CR LF
  // line ends, then sixteen.
  for (; to >= from + 64 && to - 64 > first; to -= 64) {
    __m128i any = _mm_or_si128(
        _mm_or_si128(bare_lfs_at(data + to - 16), bare_lfs_at(data + to - 32)),
        _mm_or_si128(bare_lfs_at(data + to - 48), bare_lfs_at(data + to - 64)));
    if (_mm_movemask_epi8(any) != 0) {
      break;
    }
  }
  for (; to >= from + 16 && to - 16 > first; to -= 16) {
    unsigned bare =
        static_cast<unsigned>(_mm_movemask_epi8(bare_lfs_at(data + to - 16)));
    if (bare != 0) {
      // One past the highest bare LF among the sixteen.
      return to - 16 + 32 - static_cast<std::size_t>(__builtin_clz(bare));
    }
  }
#endif
  for (; to > from; --to) {
    if (data[to - 1] == '\n' && !(to - 1 > first && data[to - 2] == '\r')) {
      return to;
    }
  }
  return to;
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

// Hands the next block of the bytes of a bytes reader or a mapped file over,
// as a file reader reads one; they stay where they are. A byte 0x1A ends
// them, looked for in each block as it is handed over, so that a mapped
// file's bytes are touched only once they are read.
static bool read_bytes_block(TextReader &reader) {
  std::size_t from = reader.end;
  std::size_t left = reader.bytes_end - from;
  std::size_t got = reader.bytes_block < left ? reader.bytes_block : left;
  std::size_t kept = before_end_of_file(reader.data + from, got);
  if (kept < got) {
    reader.bytes_end = from + kept;
  }
  reader.end = from + kept;
  // A mapped file may go on past its mapping; a byte 0x1A ends it here.
  reader.input_ended =
      reader.end == reader.bytes_end && (!reader.mapped.start || kept < got);
  take_read_bytes(reader, from, reader.end);
  return reader.end > from;
}

static void start_mapped_reader(TextReader &reader) {
  reader.data = reader.mapped.start;
  reader.bytes_end = reader.mapped.size;
  reader.bytes_block = READ_BLOCK;
  read_bytes_block(reader);
}

void open_bytes_reader(TextReader &reader, std::string_view bytes,
                       std::size_t block) {
  reader.data = bytes.data();
  reader.bytes_end = bytes.size();
  reader.bytes_block = block;
  read_bytes_block(reader);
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
  // Half a block is the least a read should ask for.
  if (reader.capacity - reader.end >= READ_BLOCK / 2) {
    return;
  }
  std::size_t kept = reader.end - reader.begin;
  if (reader.begin >= kept && reader.capacity - kept >= READ_BLOCK / 2) {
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
  reader.capacity = kept + READ_BLOCK;
  reader.buffer.reset(new char[reader.capacity]);
  std::memcpy(reader.buffer.get(), reader.data + reader.begin, kept);
  reader.data = reader.buffer.get();
  take_moved_bytes(reader, kept);
  reader.read = reader.mapped.size;
  unmap_file(reader.mapped);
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

// Reads the next block of the file behind the bytes held. Returns false when
// nothing further is read; a read error gains bad.
static bool read_block(TextReader &reader) {
  if (reader.input_ended) {
    return false;
  }
  if (reader.mapped.start && reader.end == reader.mapped.size &&
      !mapping_goes_on(reader)) {
    return false;
  }
  if (!reader.file || reader.mapped.start) {
    return reader.data && read_bytes_block(reader);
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

std::string_view peek_bytes(TextReader &reader, std::size_t count) {
  while (reader.end - reader.begin < count && read_block(reader)) {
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
  return read_block(reader);
}

void release_held(TextReader &reader, std::size_t count) {
  reader.begin += count;
  // Delivered bytes of a mapped file go back to the system a few blocks at
  // a time, so that they take no memory.
  if (reader.mapped.start && reader.begin - reader.dropped >= 4 * READ_BLOCK) {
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
