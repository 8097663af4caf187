// The bytes that a text reader reads, from one of three back ends: a byte
// string that the caller holds, a regular file where the system maps it,
// or a file read into a buffer of the source's own. They are bytes as they
// stand: the text convention is the reader's.
#pragma once
#include "files/file_system.h"
#include "files/mapped_file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where a source's bytes come from.
enum class SourceKind {
  MEMORY,  // a byte string that the caller holds
  MAPPING, // a regular file where the system maps it
  BUFFER   // a file read into the source's own buffer: a pipe, a device, a
           // file the system maps not (Windows), or one that grew past its
           // mapping
};

// A source of bytes, read a chunk at a time. `data` holds what was read so
// far from some point on: the bytes up to `end`, of which a buffer keeps
// only those that the reader still needs.
struct ByteSource {
  SourceKind kind = SourceKind::MEMORY;
  const char *data = nullptr;     // the caller's bytes, the mapping or `buffer`
  std::size_t end = 0;            // one past the last byte read so far
  bool ended = false;             // no byte follows data[end]
  std::size_t limit = 0;          // MEMORY, MAPPING: the bytes there are
  std::size_t chunk = 0;          // MEMORY, MAPPING: bytes handed over at once
  OwnedFile file;                 // MAPPING, BUFFER: the file read
  std::size_t file_size = 0;      // MAPPING, BUFFER: its size at its opening
  MappedFile mapped;              // MAPPING: the file's bytes
  std::size_t dropped = 0;        // MAPPING: bytes given back to the system
  std::unique_ptr<char[]> buffer; // BUFFER: `capacity` bytes long
  std::size_t capacity = 0;
  std::size_t read = 0; // BUFFER: bytes read from the file so far
};

// Opens the file at `path` as a source: mapped where it is a regular file
// that the system maps, else read into the source's own buffer. Returns
// false when it can't be opened.
bool open_file_source(ByteSource &source, const std::string &path);

// Makes `source` hand over `bytes`, which must outlive it, `chunk` bytes at
// a time as a file source reads its chunks.
void open_bytes_source(ByteSource &source, std::string_view bytes,
                       std::size_t chunk);

// What a read of a source did besides reading.
struct SourceRead {
  // The bytes that the source kept moved this far to the front of `data`:
  // every offset into it goes down by as many.
  std::size_t moved = 0;
  bool error = false; // a read error
  // A regular file that ended before its size at the opening (one that grew
  // is read on to its end).
  bool cut_short = false;
};

// Reads the next chunk behind `end`, keeping the bytes from `keep` on; those
// before it may be given up. Returns false when nothing further was read;
// then, or when the chunk was the last, `ended` is set.
bool read_source(ByteSource &source, std::size_t keep, SourceRead &result);

// Tells the source that the bytes before `done` are delivered: a mapping
// gives them back to the system a few chunks at a time, so that they take
// no memory; they stay readable.
void release_source(ByteSource &source, std::size_t done);

// Closes the source's file, if it has one. Returns false when the close
// failed.
bool close_source(ByteSource &source);

// Returns the bytes a source reads at once where it reads a file: READ_CHUNK.
std::size_t source_chunk();
