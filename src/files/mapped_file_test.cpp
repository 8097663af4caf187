// Tests of a regular file's bytes read where the system maps them.
#include "files/mapped_file.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <unistd.h>

// Pages given back to the system stay readable, with the file's bytes, and
// only whole pages go: the next call goes on from the page that was cut.
TEST(DropMappedBytes, GivesBackWholePagesThatStayReadable) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::string bytes;
  for (std::size_t i = 0; i < 3 * page; ++i) {
    bytes += static_cast<char>('a' + i % 26);
  }
  const std::string path = test_file_path("mapped");
  write_file(path, bytes);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  MappedFile mapped;
  ASSERT_TRUE(map_file(file, bytes.size(), mapped));
  EXPECT_EQ(drop_mapped_bytes(mapped, 0, page / 2), 0u);
  EXPECT_EQ(drop_mapped_bytes(mapped, 0, page + page / 2), page);
  EXPECT_EQ(drop_mapped_bytes(mapped, page, 3 * page), 3 * page);
  EXPECT_EQ(std::string(mapped.start, mapped.size), bytes);
  unmap_file(mapped);
  EXPECT_EQ(mapped.start, nullptr);
  std::fclose(file);
}
#endif
