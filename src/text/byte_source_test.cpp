// Tests of the bytes that a text reader reads from its back ends.
#include "text/byte_source.h"

#include "support/test_files.h"
#include "support/text_copies.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// A byte string is handed over a chunk at a time, where it stands, and ends
// with its last chunk.
TEST(ReadSource, HandsAByteStringOverAChunkAtATime) {
  const std::string bytes = "0123456789";
  ByteSource source;
  open_bytes_source(source, bytes, 4);
  SourceRead read;
  std::vector<std::size_t> ends;
  while (read_source(source, 0, read)) {
    EXPECT_EQ(read.moved, 0);
    EXPECT_EQ(source.data, bytes.data());
    ends.push_back(source.end);
  }
  EXPECT_EQ(ends, (std::vector<std::size_t>{4, 8, 10}));
  EXPECT_TRUE(source.ended);
}

// `bytes` with each byte telling its place, so that a byte read from the
// wrong place shows.
static std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
  }
  return bytes;
}

// What a read of a whole file through a source saw.
struct SourceWalk {
  std::string kept;           // the bytes kept at the end
  std::set<SourceKind> kinds; // the kinds the source had after each read
  SourceKind last = SourceKind::MEMORY; // the kind after the last one
  bool failed = false;                  // a read error or a cut
};

// Reads the file at `path` to its end as a reader would, keeping the bytes
// from file offset `hold` on until `release`, and only the last byte read
// before and after; every read must keep the bytes kept where the file has
// them. `between(source)` runs after each read; it tells whether it changed
// the file.
template <class Between>
static SourceWalk walk_source(const std::string &path, const std::string &file,
                              std::size_t hold, std::size_t release,
                              Between between) {
  SourceWalk walk;
  ByteSource source;
  EXPECT_TRUE(open_file_source(source, path));
  // Where in the file data[0] stands, and the kept bytes' start there.
  std::size_t base = 0;
  std::size_t keep = 0;
  SourceRead read;
  bool changed = false;
  for (;;) {
    bool got = read_source(source, keep - base, read);
    walk.failed = walk.failed || read.error || read.cut_short;
    base = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(base) +
                                    read.moved);
    if (!got) {
      break;
    }
    walk.kinds.insert(source.kind);
    walk.last = source.kind;
    std::size_t end = base + source.end;
    EXPECT_EQ(std::string(source.data + (keep - base), end - keep),
              file.substr(keep, end - keep))
        << "kept from " << keep << " to " << end;
    if (!changed) {
      changed = between(source);
    }
    keep = end > hold && end < release ? hold : end - 1;
  }
  walk.kept =
      std::string(source.data + (keep - base), source.end - (keep - base));
  EXPECT_TRUE(close_source(source));
  return walk;
}

// A regular file is read into the source's buffer; once the bytes kept reach
// MAP_FROM it is read where the system maps it, and once they are short
// again into a buffer once more. Each way hands over the file's bytes, kept
// where the reader finds them.
TEST(ReadSource, MapsAFileWhileItsKeptBytesAreLong) {
  const std::size_t chunk = source_chunk();
  const std::size_t map_from = source_map_from();
  struct Row {
    const char *what;
    std::size_t hold, release;
    std::set<SourceKind> kinds;
    SourceKind last;
  };
  const std::size_t size = 3 * map_from;
  for (const Row &row :
       std::vector<Row>{{"nothing long",
                         size,
                         size,
                         {SourceKind::BUFFER},
                         SourceKind::BUFFER},
                        {"a hold shorter than MAP_FROM",
                         chunk / 2,
                         map_from - chunk,
                         {SourceKind::BUFFER},
                         SourceKind::BUFFER},
                        {"a long hold from the start",
                         0,
                         map_from + 3 * chunk,
                         {SourceKind::BUFFER, SourceKind::MAPPING},
                         SourceKind::BUFFER},
                        {"a long hold behind a chunk's start",
                         chunk + 100,
                         2 * map_from + 100,
                         {SourceKind::BUFFER, SourceKind::MAPPING},
                         SourceKind::BUFFER},
                        {"a hold to the end",
                         chunk + 100,
                         size + 1,
                         {SourceKind::BUFFER, SourceKind::MAPPING},
                         SourceKind::MAPPING}}) {
    SCOPED_TRACE(row.what);
    const std::string path = test_file_path("long_hold");
    const std::string file = numbered_bytes(size);
    write_file(path, file);
    SourceWalk walk = walk_source(path, file, row.hold, row.release,
                                  [](ByteSource &) { return true; });
    EXPECT_FALSE(walk.failed);
    EXPECT_EQ(walk.kinds, row.kinds);
    EXPECT_EQ(walk.last, row.last);
    std::size_t last = row.release > size ? row.hold : size - 1;
    EXPECT_EQ(walk.kept, file.substr(last));
  }
}

#ifndef _WIN32
// A regular file is read to its end as it stands then: one that grew while
// it was read into the buffer, and one that grew past its mapping since it
// was mapped. Windows lets no program write a file that the run reads.
TEST(ReadSource, ReadsAFileToItsEndAsItStandsThen) {
  const std::size_t map_from = source_map_from();
  for (std::size_t hold : {std::size_t{0}, std::string::npos}) {
    SCOPED_TRACE(hold == 0 ? "mapped" : "buffered");
    const std::string path = test_file_path("grown");
    const std::string start = numbered_bytes(3 * map_from);
    const std::string grown = start + "appended";
    write_file(path, start);
    // The bytes are appended once the source reads as it will to the end.
    const SourceKind reading =
        hold == 0 ? SourceKind::MAPPING : SourceKind::BUFFER;
    SourceWalk walk = walk_source(
        path, grown, hold, std::string::npos, [&](ByteSource &source) {
          if (source.kind != reading) {
            return false;
          }
          std::FILE *file = std::fopen(path.c_str(), "ab");
          std::fputs("appended", file);
          std::fclose(file);
          return true;
        });
    EXPECT_FALSE(walk.failed);
    EXPECT_TRUE(walk.kinds.count(reading) == 1);
    const std::string kept = hold == 0 ? grown : grown.substr(grown.size() - 1);
    EXPECT_EQ(walk.kept.size(), kept.size());
    EXPECT_TRUE(walk.kept == kept);
  }
}

// A file whose bytes another program changed before the kept bytes grew
// long is not mapped: the source keeps the bytes it read, in its buffer.
TEST(ReadSource, KeepsTheBytesReadOfAFileChangedMeanwhile) {
  const std::string path = test_file_path("changed");
  const std::string file = numbered_bytes(2 * source_map_from());
  write_file(path, file);
  SourceWalk walk =
      walk_source(path, file, 0, std::string::npos, [&](ByteSource &) {
        std::string changed = file;
        changed[10] = '!';
        write_file(path, changed);
        return true;
      });
  EXPECT_FALSE(walk.failed);
  EXPECT_EQ(walk.kinds, std::set<SourceKind>{SourceKind::BUFFER});
  EXPECT_EQ(walk.kept, file);
}

// A pipe's kept bytes grow in the source's buffer, past MAP_FROM too.
TEST(ReadSource, KeepsAPipesLongBytesInItsBuffer) {
  const std::string bytes = numbered_bytes(2 * source_map_from());
  with_input(Source::PIPE, bytes, [&](const std::string &path) {
    ByteSource source;
    ASSERT_TRUE(open_file_source(source, path));
    SourceRead read;
    while (read_source(source, 0, read)) {
      EXPECT_EQ(read.moved, 0);
      EXPECT_EQ(source.kind, SourceKind::BUFFER);
    }
    EXPECT_FALSE(read.error || read.cut_short);
    EXPECT_EQ(std::string(source.data, source.end), bytes);
    EXPECT_TRUE(close_source(source));
  });
}
#endif

// A buffered source moves the bytes it keeps to the front of its buffer
// once the bytes before them weigh as much, and tells how far.
TEST(ReadSource, MovesTheKeptBytesToTheFront) {
  const std::string path = test_file_path("front");
  write_file(path, numbered_bytes(3 * source_chunk()));
  ByteSource source;
  ASSERT_TRUE(open_file_source(source, path));
  ASSERT_EQ(source.kind, SourceKind::BUFFER);
  SourceRead read;
  ASSERT_TRUE(read_source(source, 0, read));
  const std::size_t first = source.end;
  ASSERT_TRUE(read_source(source, first - 10, read));
  EXPECT_EQ(read.moved, static_cast<std::ptrdiff_t>(first - 10));
  EXPECT_EQ(source.data, source.buffer.get());
  EXPECT_EQ(source.end, source.capacity);
  close_source(source);
}
