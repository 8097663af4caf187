// Text files in the Windows convention, read and written through the tool's
// own buffers so that every build treats line ends and Ctrl-Z alike.
#include "run/text_file.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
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
  reader.file = std::fopen(path.c_str(), "rb");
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
}

// Makes room behind the undelivered bytes: moves them to the front of the
// buffer, and doubles the buffer when they fill it.
static void make_room(TextReader &reader) {
  std::size_t kept = reader.end - reader.begin;
  if (reader.begin > 0) {
    std::memmove(reader.buffer, reader.buffer + reader.begin, kept);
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

void close_text_reader(TextReader &reader) {
  if (!reader.file) {
    return;
  }
  int result = std::fclose(reader.file);
  reader.file = nullptr;
  std::free(reader.buffer);
  reader.buffer = nullptr;
  reader.data = nullptr;
  reader.begin = reader.end = reader.capacity = 0;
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

TextWriter::~TextWriter() {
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

void open_text_writer(TextWriter &writer, const std::string &path) {
  writer.file = std::fopen(path.c_str(), "wb");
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

static void put_bytes(TextWriter &writer, const char *bytes,
                      std::size_t count) {
  if (writer.sink) {
    writer.sink->append(bytes, count);
    return;
  }
  while (count > 0) {
    if (writer.used == WRITE_BLOCK && !write_out(writer)) {
      gain_state(writer.state, writer.mask, STATE_BAD);
      return;
    }
    std::size_t room = WRITE_BLOCK - writer.used;
    std::size_t part = count < room ? count : room;
    std::memcpy(writer.buffer + writer.used, bytes, part);
    writer.used += part;
    bytes += part;
    count -= part;
  }
}

void write_text(TextWriter &writer, std::string_view text) {
  if (text.empty()) {
    return;
  }
  // A write on a stream that is not good, or that was never opened, is lost.
  if (writer.state != 0 || (!writer.file && !writer.sink)) {
    gain_state(writer.state, writer.mask, STATE_BAD);
    return;
  }
  const char *rest = text.data();
  std::size_t left = text.size();
  while (left > 0 && writer.state == 0) {
    const char *lf = static_cast<const char *>(std::memchr(rest, '\n', left));
    if (!lf) {
      put_bytes(writer, rest, left);
      return;
    }
    std::size_t part = static_cast<std::size_t>(lf - rest);
    put_bytes(writer, rest, part);
    put_bytes(writer, "\r\n", 2);
    rest += part + 1;
    left -= part + 1;
  }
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
  forget_writer(writer);
  int result = std::fclose(writer.file);
  writer.file = nullptr;
  std::free(writer.buffer);
  writer.buffer = nullptr;
  if (result != 0) {
    gain_state(writer.state, writer.mask, STATE_FAIL);
  }
}

void flush_open_text_writers() {
  for (TextWriter *writer = open_writers; writer; writer = writer->next_open) {
    if (writer->state == 0 && write_out(*writer)) {
      std::fflush(writer->file);
    }
  }
}

// ---- File identity ----

#ifdef _WIN32
bool is_same_file(const TextReader &reader, const std::string &path) {
  if (!reader.file) {
    return false;
  }
  HANDLE opened =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(reader.file)));
  HANDLE named = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  bool known = GetFileInformationByHandle(opened, &a) &&
               GetFileInformationByHandle(named, &b);
  CloseHandle(named);
  return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}
#else
bool is_same_file(const TextReader &reader, const std::string &path) {
  struct stat opened;
  struct stat named;
  if (!reader.file || fstat(fileno(reader.file), &opened) != 0 ||
      stat(path.c_str(), &named) != 0) {
    return false;
  }
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
#endif
