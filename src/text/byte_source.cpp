// The bytes that a text reader reads: a byte string, a mapped file, or a
// file read into the source's own buffer.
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

std::size_t source_chunk() {
  return READ_CHUNK;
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
  // A regular file is read where the system holds it: no byte is copied,
  // and a long line needs no buffer.
  if (source.file_size > 0 &&
      map_file(source.file.get(), source.file_size, source.mapped)) {
    source.kind = SourceKind::MAPPING;
    source.data = source.mapped.start;
    source.limit = source.mapped.size;
    source.chunk = READ_CHUNK;
    return true;
  }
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

// Returns the capacity for a buffer that holds `kept` bytes and must take a
// chunk more: twice the capacity, or, when the rest of a regular file fits
// in no more than four times it, exactly the kept bytes and that rest. A
// file of one long line is then read into one buffer of its size, and grows
// no buffer it would have to copy twice.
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
// else the buffer grows, and they are copied to the front of the new one.
// Returns how far they moved.
static std::size_t make_room(ByteSource &source, std::size_t keep) {
  // Half a chunk is the least a read should ask for.
  if (source.capacity - source.end >= READ_CHUNK / 2) {
    return 0;
  }
  std::size_t kept = source.end - keep;
  if (keep >= kept && source.capacity - kept >= READ_CHUNK / 2) {
    std::memmove(source.buffer.get(), source.buffer.get() + keep, kept);
  } else {
    std::size_t capacity = grown_capacity(source, kept);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), source.buffer.get() + keep, kept);
    source.buffer = std::move(grown);
    source.capacity = capacity;
  }
  source.data = source.buffer.get();
  source.end = kept;
  return keep;
}

// Makes a mapped file that has grown since it was mapped a buffered source
// that reads the rest: the kept bytes move to a buffer of its own, and the
// file is read on from the end of the mapping. Returns how far they moved.
static std::size_t read_on_past_mapping(ByteSource &source, std::size_t keep,
                                        SourceRead &result) {
  std::size_t kept = source.end - keep;
  source.capacity = kept + READ_CHUNK;
  source.buffer.reset(new char[source.capacity]);
  std::memcpy(source.buffer.get(), source.data + keep, kept);
  source.data = source.buffer.get();
  source.end = kept;
  source.read = source.mapped.size;
  unmap_file(source.mapped);
  source.kind = SourceKind::BUFFER;
  result.error = !seek_file(source.file.get(), source.read);
  return keep;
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
  if (source.kind == SourceKind::MAPPING && source.end == source.limit) {
    // At the end of the mapping the file is read to its end as it stands
    // now: one that grew is read on, one that became shorter than its
    // mapping is a read error.
    std::size_t size = regular_file_size(source.file.get());
    if (size <= source.mapped.size) {
      source.ended = true;
      result.cut_short = size != source.mapped.size;
      return false;
    }
    result.moved = read_on_past_mapping(source, keep, result);
    if (result.error) {
      source.ended = true;
      return false;
    }
  }
  if (source.kind != SourceKind::BUFFER) {
    return source.data && hand_over_chunk(source);
  }
  result.moved += make_room(source, keep - result.moved);
  return read_into_buffer(source, result);
}

void release_source(ByteSource &source, std::size_t done) {
  // Delivered bytes of a mapped file go back to the system a few chunks at
  // a time.
  if (source.kind == SourceKind::MAPPING &&
      done - source.dropped >= 4 * READ_CHUNK) {
    source.dropped = drop_mapped_bytes(source.mapped, source.dropped, done);
  }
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
