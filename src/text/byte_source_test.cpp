// Tests of the bytes that a text reader reads from its back ends.
#include "text/byte_source.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(read.moved, 0u);
    EXPECT_EQ(source.data, bytes.data());
    ends.push_back(source.end);
  }
  EXPECT_EQ(ends, (std::vector<std::size_t>{4, 8, 10}));
  EXPECT_TRUE(source.ended);
}

#ifndef _WIN32
// A regular file is read to its end as it stands then, also one that grew
// past its mapping since it was opened. Windows lets no program write a
// file that the run reads.
TEST(ReadSource, ReadsAFileToItsEndAsItStandsThen) {
  const std::string path = test_file_path("grown");
  const std::string start(3 * source_chunk() / 2, 'a');
  write_file(path, start);
  ByteSource source;
  ASSERT_TRUE(open_file_source(source, path));
  SourceRead read;
  ASSERT_TRUE(read_source(source, 0, read));
  write_file(path, start + "appended");
  std::size_t kept = 0;
  while (read_source(source, kept, read)) {
    EXPECT_FALSE(read.error || read.cut_short);
    kept -= read.moved;
  }
  EXPECT_EQ(std::string(source.data + kept, source.end - kept),
            start + "appended");
  EXPECT_TRUE(close_source(source));
}

// A buffered source moves the bytes it keeps to the front of its buffer
// once the bytes before them weigh as much, and tells how far.
TEST(ReadSource, MovesTheKeptBytesToTheFront) {
  ByteSource source;
  ASSERT_TRUE(open_file_source(source, "/dev/zero"));
  ASSERT_EQ(source.kind, SourceKind::BUFFER);
  SourceRead read;
  ASSERT_TRUE(read_source(source, 0, read));
  const std::size_t first = source.end;
  ASSERT_TRUE(read_source(source, first - 10, read));
  EXPECT_EQ(read.moved, first - 10);
  EXPECT_EQ(source.data, source.buffer.get());
  EXPECT_EQ(source.end, source.capacity);
  close_source(source);
}
#endif
