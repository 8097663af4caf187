// The bytes that a text reader reads: a byte string, a file read into the
// source's own buffer, or a file that the system maps while its kept bytes
// are long.
#include "text/byte_source.h"

#include <cstring>

// Bytes a file source reads at once, a chunk, and the first size of its
// buffer: a line of any usual file fits, and a read takes as much as a
// system call hands over in one go. A longer line grows the buffer. The
// end-to-end cases that catch a run at a given step size their inputs by it
// (READ_CHUNK in tests/e2e/tool_constants.py):
// killed_run_keeps_its_version_lines, those of
// tests/e2e/changing_input_cases.py, and those fed LONG_START.
static constexpr std::size_t READ_CHUNK = 256 * 1024;

// The kept bytes at which a regular file is read where the system maps it:
// a waypoint this long, such as an unclosed last one that keeps the rest of
// the file, is then the file's own pages, and is not copied as it grows.
// The mapped cases of tests/e2e/changing_input_cases.py hold a waypoint
// longer (MAP_FROM in tests/e2e/tool_constants.py).
static constexpr std::size_t MAP_FROM = 4 * READ_CHUNK;

std::size_t source_chunk() {
  return READ_CHUNK;
}

std::size_t source_map_from() {
  return MAP_FROM;
}

// Hands the next chunk of a byte string or a mapped file over, as a file
// source reads one; the bytes stay where they are.
static bool hand_over_chunk(ByteSource &source) {
  std::size_t left = source.limit - source.end;
  std::size_t got = source.chunk < left ? source.chunk : left;
  source.end += got;
  // A mapped file may go on past its mapping.
  source.ended =
      source.kind == SourceKind::MEMORY && source.end == source.limit;
  return got > 0;
}

bool open_file_source(ByteSource &source, const std::string &path) {
  source.file.reset(open_file(path, "rb"));
  if (!source.file) {
    return false;
  }
  source.file_size = regular_file_size(source.file.get());
  // The source keeps its own buffer, so the file's would only copy twice.
  std::setvbuf(source.file.get(), nullptr, _IONBF, 0);
  source.kind = SourceKind::BUFFER;
  source.buffer.reset(new char[READ_CHUNK]);
  source.capacity = READ_CHUNK;
  source.data = source.buffer.get();
  return true;
}

void open_bytes_source(ByteSource &source, std::string_view bytes,
                       std::size_t chunk) {
  source.kind = SourceKind::MEMORY;
  source.data = bytes.data();
  source.limit = bytes.size();
  source.chunk = chunk;
  source.ended = bytes.empty();
}

// Makes a buffered regular file whose kept bytes, those from `keep` on, have
// grown to MAP_FROM a mapped source: they are read where the system maps the
// file from then on, and every offset counts from the start of the file.
// Returns false, and changes nothing, where the system maps no such file, or
// where the file no longer holds the bytes kept, as when another program
// wrote it meanwhile.
static bool map_kept_bytes(ByteSource &source, std::size_t keep) {
  std::size_t size = regular_file_size(source.file.get());
  if (size < source.read || !map_file(source.file.get(), size, source.mapped)) {
    return false;
  }
  // Where in the file the buffer begins.
  std::size_t start = source.read - source.end;
  if (std::memcmp(source.mapped.start + start + keep, source.data + keep,
                  source.end - keep) != 0) {
    unmap_file(source.mapped);
    return false;
  }
  source.kind = SourceKind::MAPPING;
  source.data = source.mapped.start;
  source.end = source.read;
  source.limit = source.mapped.size;
  source.chunk = READ_CHUNK;
  source.buffer.reset();
  source.capacity = 0;
  return true;
}

// Returns the capacity for a buffer that holds `kept` bytes and must take a
// chunk more: twice the capacity, or, when the rest of a regular file fits
// in no more than four times it, exactly the kept bytes and that rest. A
// file that the system maps not is then read into one buffer of its size,
// and grows no buffer it would have to copy twice.
static std::size_t grown_capacity(const ByteSource &source, std::size_t kept) {
  std::size_t rest =
      source.file_size > source.read ? source.file_size - source.read : 0;
  // One byte more than the rest, so that the read that takes it also finds
  // the end of the file.
  std::size_t whole = kept + rest + 1;
  if (rest > 0 && whole > source.capacity && whole <= 4 * source.capacity) {
    return whole;
  }
  return 2 * source.capacity;
}

// Makes room for a read behind the kept bytes, those from `keep` on. They
// move to the front of the buffer once the bytes before them weigh as much,
// so that no byte is moved more often than the source delivers as many;
// kept bytes of MAP_FROM or more give way to the file's mapping; else the
// buffer grows, and they are copied to the front of the new one. Returns
// how far they moved.
static std::ptrdiff_t make_room(ByteSource &source, std::size_t keep) {
  // Half a chunk is the least a read should ask for.
  if (source.capacity - source.end >= READ_CHUNK / 2) {
    return 0;
  }
  std::size_t kept = source.end - keep;
  std::size_t start = source.read - source.end;
  if (keep >= kept && source.capacity - kept >= READ_CHUNK / 2) {
    std::memmove(source.buffer.get(), source.buffer.get() + keep, kept);
  } else if (kept >= MAP_FROM && map_kept_bytes(source, keep)) {
    return -static_cast<std::ptrdiff_t>(start);
  } else {
    std::size_t capacity = grown_capacity(source, kept);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), source.buffer.get() + keep, kept);
    source.buffer = std::move(grown);
    source.capacity = capacity;
  }
  source.data = source.buffer.get();
  source.end = kept;
  return static_cast<std::ptrdiff_t>(keep);
}

// Makes a mapped file a buffered source again, which reads on from the end
// of what the mapping handed over: the kept bytes, those from `keep` on,
// move to a buffer of their own. Returns how far they moved.
static std::ptrdiff_t read_on_in_buffer(ByteSource &source, std::size_t keep,
                                        SourceRead &result) {
  std::size_t kept = source.end - keep;
  source.capacity = kept + READ_CHUNK;
  source.buffer.reset(new char[source.capacity]);
  std::memcpy(source.buffer.get(), source.data + keep, kept);
  source.data = source.buffer.get();
  source.read = source.end;
  source.end = kept;
  unmap_file(source.mapped);
  source.kind = SourceKind::BUFFER;
  result.error = !seek_file(source.file.get(), source.read);
  return static_cast<std::ptrdiff_t>(keep);
}

// Reads a chunk of a buffered file into the room behind `end`.
static bool read_into_buffer(ByteSource &source, SourceRead &result) {
  char *target = source.buffer.get() + source.end;
  std::size_t wanted = source.capacity - source.end;
  std::size_t got = std::fread(target, 1, wanted, source.file.get());
  source.read += got;
  source.end += got;
  if (got < wanted) {
    source.ended = true;
    result.error = std::ferror(source.file.get()) != 0;
    result.cut_short = source.read < source.file_size;
  }
  return got > 0;
}

bool read_source(ByteSource &source, std::size_t keep, SourceRead &result) {
  result = SourceRead();
  if (source.ended) {
    return false;
  }
  if (source.kind == SourceKind::MAPPING) {
    bool at_end = source.end == source.limit;
    // At the end of the mapping the file is read to its end as it stands
    // now: one that grew is read on, one that became shorter than its
    // mapping is a read error.
    if (at_end) {
      std::size_t size = regular_file_size(source.file.get());
      if (size <= source.mapped.size) {
        source.ended = true;
        result.cut_short = size != source.mapped.size;
        return false;
      }
    }
    if (at_end || source.end - keep < READ_CHUNK) {
      result.moved = read_on_in_buffer(source, keep, result);
      if (result.error) {
        source.ended = true;
        return false;
      }
      keep = 0;
    }
  }
  if (source.kind == SourceKind::BUFFER) {
    result.moved += make_room(source, keep);
  }
  if (source.kind != SourceKind::BUFFER) {
    return source.data && hand_over_chunk(source);
  }
  return read_into_buffer(source, result);
}

bool close_source(ByteSource &source) {
  if (!source.file) {
    return true;
  }
  bool closed = std::fclose(source.file.release()) == 0;
  unmap_file(source.mapped);
  source.buffer.reset();
  source.data = nullptr;
  source.end = 0;
  source.capacity = 0;
  return closed;
}
