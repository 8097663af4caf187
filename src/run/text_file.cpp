// Text files in the Windows convention, read and written through the tool's
// own buffers so that every build treats line ends and Ctrl-Z alike.
#include "run/text_file.h"

#include "run/file_system.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bytes a file reader asks for at once, and the first size of its buffer; a
// longer line grows the buffer.
static constexpr std::size_t READ_BLOCK = 256 * 1024;
// Bytes a file writer gathers before it hands them to the file.
static constexpr std::size_t WRITE_BLOCK = 256 * 1024;

// The writers that have a file open, newest first.
static TextWriter *open_writers = nullptr;

const char *failure_text(const StreamFailure &failure) {
  if (failure.states & STATE_BAD) {
    return "ios::badbit set";
  }
  return "ios::failbit set";
}

static void gain_state(unsigned &state, unsigned mask, unsigned gained) {
  state |= gained;
  if (gained & mask) {
    throw StreamFailure{gained & mask};
  }
}

void set_failure_mask(TextReader &reader, unsigned mask) {
  reader.mask = mask;
  if (reader.state & mask) {
    throw StreamFailure{reader.state & mask};
  }
}

void set_failure_mask(TextWriter &writer, unsigned mask) {
  writer.mask = mask;
  if (writer.state & mask) {
    throw StreamFailure{writer.state & mask};
  }
}

// ---- Reading ----

TextReader::~TextReader() {
  if (file) {
    std::fclose(file);
  }
  std::free(buffer);
}

void open_text_reader(TextReader &reader, const std::string &path) {
  reader.file = open_file(path, "rb");
  if (!reader.file) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
    return;
  }
  // The reader keeps its own buffer, so the file's would only copy twice.
  std::setvbuf(reader.file, nullptr, _IONBF, 0);
  reader.buffer = static_cast<char *>(std::malloc(READ_BLOCK));
  if (!reader.buffer) {
    throw std::bad_alloc();
  }
  reader.capacity = READ_BLOCK;
  reader.data = reader.buffer;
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
  reader.end = bytes.size();
  reader.input_ended = true;
  if (bytes.empty()) {
    return;
  }
  // A byte 0x1A ends the input; nothing behind it is read.
  const void *stop = std::memchr(bytes.data(), 0x1A, bytes.size());
  if (stop) {
    reader.end = static_cast<std::size_t>(static_cast<const char *>(stop) -
                                          bytes.data());
  }
  reader.lines_end = last_line_end(reader.data, 0, reader.end);
}

// Makes room behind the undelivered bytes: moves them to the front of the
// buffer, and doubles the buffer when they fill it.
static void make_room(TextReader &reader) {
  std::size_t kept = reader.end - reader.begin;
  if (reader.begin > 0) {
    std::memmove(reader.buffer, reader.buffer + reader.begin, kept);
    reader.lines_end -=
        reader.lines_end < reader.begin ? reader.lines_end : reader.begin;
    reader.begin = 0;
    reader.end = kept;
  }
  if (reader.capacity - kept >= READ_BLOCK / 2) {
    return;
  }
  std::size_t capacity = reader.capacity * 2;
  char *grown = static_cast<char *>(std::realloc(reader.buffer, capacity));
  if (!grown) {
    throw std::bad_alloc();
  }
  reader.buffer = grown;
  reader.data = grown;
  reader.capacity = capacity;
}

// Reads the next block of the file behind the bytes held. Returns false when
// nothing further is read; a read error gains bad.
static bool read_block(TextReader &reader) {
  if (reader.input_ended || !reader.file) {
    return false;
  }
  make_room(reader);
  char *target = reader.buffer + reader.end;
  std::size_t wanted = reader.capacity - reader.end;
  std::size_t got = std::fread(target, 1, wanted, reader.file);
  if (got < wanted) {
    reader.input_ended = true;
    if (std::ferror(reader.file)) {
      gain_state(reader.state, reader.mask, STATE_BAD);
    }
  }
  // A byte 0x1A ends the input; nothing behind it is read.
  const void *stop = std::memchr(target, 0x1A, got);
  if (stop) {
    got = static_cast<std::size_t>(static_cast<const char *>(stop) - target);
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
      // A CR right before the LF is dropped with it.
      if (length > 0 && start[length - 1] == '\r') {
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

std::string_view held_lines(const TextReader &reader) {
  if (reader.lines_end <= reader.begin) {
    return std::string_view();
  }
  return std::string_view(reader.data + reader.begin,
                          reader.lines_end - reader.begin);
}

void skip_held_lines(TextReader &reader, std::size_t count) {
  reader.begin += count;
}

void append_held_lines(std::string &text, std::string_view lines) {
  std::size_t run = 0; // the first byte not yet appended
  std::size_t lf = lines.find('\n');
  while (lf != std::string_view::npos) {
    // A CR right before the LF is dropped: the bytes before it go first.
    if (lf > 0 && lines[lf - 1] == '\r') {
      text.append(lines.data() + run, lf - 1 - run);
      run = lf;
    }
    lf = lines.find('\n', lf + 1);
  }
  text.append(lines.data() + run, lines.size() - run);
}

void close_text_reader(TextReader &reader) {
  if (!reader.file) {
    return;
  }
  int result = std::fclose(reader.file);
  reader.file = nullptr;
  std::free(reader.buffer);
  reader.buffer = nullptr;
  reader.data = nullptr;
  reader.begin = reader.end = reader.lines_end = reader.capacity = 0;
  if (result != 0) {
    gain_state(reader.state, reader.mask, STATE_FAIL);
  }
}

// ---- Writing ----

static bool write_out(TextWriter &writer);

static void forget_writer(TextWriter &writer) {
  for (TextWriter **link = &open_writers; *link; link = &(*link)->next_open) {
    if (*link == &writer) {
      *link = writer.next_open;
      break;
    }
  }
  writer.next_open = nullptr;
}

static bool is_replacing(const TextWriter &writer) {
  return !writer.replacement.unfinished_path.empty();
}

// Closes the file of a writer whose output was not completed and removes
// its unfinished file, so that the file it was to replace stays as it was.
static void abandon_replacement(TextWriter &writer) {
  forget_writer(writer);
  std::fclose(writer.file);
  writer.file = nullptr;
  remove_unfinished(writer.replacement);
  writer.replacement = Replacement();
}

TextWriter::~TextWriter() {
  if (file && is_replacing(*this)) {
    abandon_replacement(*this);
  }
  if (file) {
    // Like a closing file stream, a writer that is taken down keeps what was
    // written to it.
    if (state == 0) {
      write_out(*this);
    }
    forget_writer(*this);
    std::fclose(file);
  }
  std::free(buffer);
}

// Gives a writer whose file was just opened its buffer and its place among
// the open writers; a file that didn't open gives it fail.
static void start_writer(TextWriter &writer) {
  if (!writer.file) {
    gain_state(writer.state, writer.mask, STATE_FAIL);
    return;
  }
  std::setvbuf(writer.file, nullptr, _IONBF, 0);
  writer.buffer = static_cast<char *>(std::malloc(WRITE_BLOCK));
  if (!writer.buffer) {
    throw std::bad_alloc();
  }
  writer.next_open = open_writers;
  open_writers = &writer;
}

void open_text_writer(TextWriter &writer, const std::string &path) {
  writer.file = open_file(path, "wb");
  start_writer(writer);
}

void open_replacing_text_writer(TextWriter &writer, const std::string &path) {
  writer.file = open_output_file(path, writer.replacement);
  start_writer(writer);
}

void open_string_writer(TextWriter &writer, std::string &sink) {
  writer.sink = &sink;
}

// Hands the buffered bytes to the file. Returns false when it did not take
// them all; they are dropped either way.
static bool write_out(TextWriter &writer) {
  std::size_t used = writer.used;
  writer.used = 0;
  return used == 0 || std::fwrite(writer.buffer, 1, used, writer.file) == used;
}

// Bytes that copy_adding_crs may write behind its output, besides the CRs it
// puts in.
static constexpr std::size_t COPY_SLACK = 24;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Copies the eight bytes at `in` to `out` with a CR put in before every LF
// that copy_adding_crs gives one; `cr_first` tells whether the byte before
// `in` is a CR. Returns the number of bytes written; `out` must have room
// for 16 more.
static std::size_t copy_word_adding_crs(const char *in, bool keep_crs,
                                        bool cr_first, char *out) {
  const std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t LF = 0x0A0A0A0A0A0A0A0AULL;
  const std::uint64_t CR = 0x0D0D0D0D0D0D0D0DULL;
  std::uint64_t word;
  std::memcpy(&word, in, 8);
  std::memcpy(out, &word, 8);
  // The top bit of each byte that equals LF.
  std::uint64_t x = word ^ LF;
  std::uint64_t bare = ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
  if (bare != 0 && keep_crs) {
    // An LF lacks its CR unless a CR stands right before it.
    std::uint64_t y = word ^ CR;
    std::uint64_t cr = ~(((y & LOW_SEVEN) + LOW_SEVEN) | y | LOW_SEVEN);
    bare &= ~((cr << 8) | (cr_first ? 0x80 : 0));
  }
  std::size_t added = 0;
  for (; bare != 0; bare &= bare - 1) {
    // The bytes from the LF on move one further, behind the CR.
    std::size_t at = static_cast<std::size_t>(__builtin_ctzll(bare)) / 8;
    out[at + added] = '\r';
    std::uint64_t tail = word >> (8 * at);
    std::memcpy(out + at + added + 1, &tail, 8);
    ++added;
  }
  return 8 + added;
}
#endif

// Copies `count` bytes from `in` to `out` with a CR put in before every LF,
// or with `keep_crs` only before every LF that has none; `cr_before` tells
// whether the byte before `in` is a CR. Returns the number of bytes written,
// at most 2 * `count`; `out` must have room for COPY_SLACK bytes more.
// Stretches without such an LF are copied sixteen bytes at a time.
static std::size_t copy_adding_crs(const char *in, std::size_t count,
                                   bool keep_crs, bool cr_before, char *out) {
  char *o = out;
  std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (i + 8 <= count) {
#if defined(__SSE2__)
    const __m128i lf16 = _mm_set1_epi8('\n');
    const __m128i cr16 = _mm_set1_epi8('\r');
    for (; i + 16 <= count; i += 16, o += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
      unsigned lf =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf16)));
      if (lf != 0 && keep_crs) {
        unsigned cr =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr16)));
        bool cr_first = i > 0 ? in[i - 1] == '\r' : cr_before;
        lf &= ~((cr << 1) | (cr_first ? 1u : 0u));
      }
      if (lf != 0) {
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
    }
    if (i + 8 > count) {
      break;
    }
#endif
    bool cr_first = i > 0 ? in[i - 1] == '\r' : cr_before;
    o += copy_word_adding_crs(in + i, keep_crs, cr_first, o);
    i += 8;
  }
#endif
  bool previous_cr = i > 0 ? in[i - 1] == '\r' : cr_before;
  for (; i < count; ++i) {
    char c = in[i];
    if (c == '\n' && !(keep_crs && previous_cr)) {
      *o++ = '\r';
    }
    *o++ = c;
    previous_cr = c == '\r';
  }
  return static_cast<std::size_t>(o - out);
}

// Writes `text` with the CRs of copy_adding_crs put in.
static void put_adding_crs(TextWriter &writer, std::string_view text,
                           bool keep_crs) {
  if (text.empty()) {
    return;
  }
  // A write on a stream that is not good, or that was never opened, is lost.
  if (writer.state != 0 || (!writer.file && !writer.sink)) {
    gain_state(writer.state, writer.mask, STATE_BAD);
    return;
  }
  if (writer.sink) {
    std::size_t old_size = writer.sink->size();
    writer.sink->resize(old_size + 2 * text.size() + COPY_SLACK);
    std::size_t written = copy_adding_crs(text.data(), text.size(), keep_crs,
                                          false, &(*writer.sink)[old_size]);
    writer.sink->resize(old_size + written);
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    if (WRITE_BLOCK - writer.used < 64 && !write_out(writer)) {
      gain_state(writer.state, writer.mask, STATE_BAD);
      return;
    }
    std::size_t part = text.size() - done;
    std::size_t room = (WRITE_BLOCK - writer.used - COPY_SLACK) / 2;
    part = part < room ? part : room;
    bool cr_before = done > 0 && text[done - 1] == '\r';
    writer.used += copy_adding_crs(text.data() + done, part, keep_crs,
                                   cr_before, writer.buffer + writer.used);
    done += part;
  }
}

void write_text(TextWriter &writer, std::string_view text) {
  put_adding_crs(writer, text, false);
}

// The held lines begin at a line start, so no CR stands before them.
void write_held_lines(TextWriter &writer, std::string_view lines) {
  put_adding_crs(writer, lines, true);
}

void flush_text_writer(TextWriter &writer) {
  if (!writer.file) {
    return;
  }
  if (writer.state != 0) {
    writer.used = 0;
    return;
  }
  bool written = write_out(writer);
  if (std::fflush(writer.file) != 0 || !written) {
    gain_state(writer.state, writer.mask, STATE_BAD);
  }
}

void close_text_writer(TextWriter &writer) {
  if (!writer.file) {
    return;
  }
  flush_text_writer(writer);
  bool replacing = is_replacing(writer);
  // An output takes the old file's place only once it is on the disk.
  if (replacing && writer.state == 0 && !sync_file(writer.file)) {
    gain_state(writer.state, writer.mask, STATE_BAD);
  }
  forget_writer(writer);
  bool done = std::fclose(writer.file) == 0;
  writer.file = nullptr;
  std::free(writer.buffer);
  writer.buffer = nullptr;
  if (replacing) {
    // Only a good output that closed is renamed over the file; any other is
    // removed.
    done = done && writer.state == 0 && finish_replacement(writer.replacement);
    if (!done) {
      remove_unfinished(writer.replacement);
    }
    writer.replacement = Replacement();
  }
  if (!done) {
    gain_state(writer.state, writer.mask, STATE_FAIL);
  }
}

void flush_open_text_writers() {
  TextWriter *writer = open_writers;
  while (writer) {
    TextWriter *next = writer->next_open;
    if (is_replacing(*writer)) {
      abandon_replacement(*writer);
    } else if (writer->state == 0 && write_out(*writer)) {
      std::fflush(writer->file);
    }
    writer = next;
  }
}

// ---- File identity ----

bool is_same_file(const TextReader &reader, const std::string &path) {
  return is_same_file(reader.file, path);
}
