// Tests of a file's bytes copied over another file.
#include "text/file_copy.h"

#include "support/test_files.h"
#include "text/file_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The file copied over stays the same file, open elsewhere meanwhile, and
// holds the new bytes alone, also when it was longer.
TEST(CopyFileOver, LeavesTheSameFileWithTheNewBytes) {
  const std::string from = test_file_path("from");
  const std::string to = test_file_path("to");
  write_file(from, "new bytes");
  write_file(to, "the earlier bytes, more of them");
  std::FILE *earlier = open_file(to, "rb");
  ASSERT_NE(earlier, nullptr);
  EXPECT_TRUE(copy_file_over(from, to));
  EXPECT_EQ(read_file(to), "new bytes");
  EXPECT_TRUE(is_same_file(earlier, to));
  std::fclose(earlier);
  EXPECT_EQ(read_file(from), "new bytes");
}

TEST(CopyFileOver, FailsWithoutAFileToCopyOver) {
  const std::string from = test_file_path("from");
  const std::string to = test_file_path("to");
  write_file(from, "new bytes");
  std::remove(to.c_str());
  EXPECT_FALSE(copy_file_over(from, to));
  EXPECT_EQ(read_file(to), "");
  EXPECT_EQ(open_file(to, "rb"), nullptr);
}
