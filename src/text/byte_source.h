// The bytes that a text reader reads, from one of three back ends: a byte
// string that the caller holds, a file read into a buffer of the source's
// own, or a regular file where the system maps it while the reader keeps a
// long run of its bytes. They are bytes as they stand: the text convention
// is the reader's.
#pragma once
#include "files/file_system.h"
#include "files/mapped_file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where a source's bytes come from.
enum class SourceKind {
  MEMORY, // a byte string that the caller holds
  BUFFER, // a file read into the source's own buffer
  MAPPING // a regular file whose kept bytes grew long: read where the
          // system maps it, until they are short again
};

// A source of bytes, read a chunk at a time. `data` holds what was read so
// far from some point on: the bytes up to `end`, of which a buffer keeps
// only those that the reader still needs.
struct ByteSource {
  SourceKind kind = SourceKind::MEMORY;
  const char *data = nullptr;     // the caller's bytes, `buffer` or the mapping
  std::size_t end = 0;            // one past the last byte read so far
  bool ended = false;             // no byte follows data[end]
  std::size_t limit = 0;          // MEMORY, MAPPING: the bytes there are
  std::size_t chunk = 0;          // MEMORY, MAPPING: bytes handed over at once
  OwnedFile file;                 // BUFFER, MAPPING: the file read
  std::size_t file_size = 0;      // BUFFER, MAPPING: its size at its opening
  std::unique_ptr<char[]> buffer; // BUFFER: `capacity` bytes long
  std::size_t capacity = 0;
  std::size_t read = 0; // BUFFER: bytes read from the file so far
  MappedFile mapped;    // MAPPING: the file's bytes from its start on
};

// Opens the file at `path` as a source, read into the source's own buffer.
// Returns false when it can't be opened.
bool open_file_source(ByteSource &source, const std::string &path);

// Makes `source` hand over `bytes`, which must outlive it, `chunk` bytes at
// a time as a file source reads its chunks.
void open_bytes_source(ByteSource &source, std::string_view bytes,
                       std::size_t chunk);

// What a read of a source did besides reading.
struct SourceRead {
  // The bytes that the source kept moved this far to the front of `data`:
  // every offset into it goes down by as many, or up where it is negative,
  // as when a buffer gives way to the mapping of its file.
  std::ptrdiff_t moved = 0;
  bool error = false; // a read error
  // A regular file that ended before its size at the opening (one that grew
  // is read on to its end).
  bool cut_short = false;
};

// Reads the next chunk behind `end`, keeping the bytes from `keep` on; those
// before it may be given up. A regular file whose kept bytes reach
// MAP_FROM is mapped, so that they are neither copied as they grow nor held
// twice; once they are shorter than a chunk again, it is read on into a
// buffer. Returns false when nothing further was read; then, or when the
// chunk was the last, `ended` is set.
bool read_source(ByteSource &source, std::size_t keep, SourceRead &result);

// Closes the source's file, if it has one. Returns false when the close
// failed.
bool close_source(ByteSource &source);

// Returns the bytes a source reads at once where it reads a file: READ_CHUNK.
std::size_t source_chunk();

// Returns the kept bytes at which a regular file is mapped: MAP_FROM.
std::size_t source_map_from();
