// Tests of a complete output's bytes copied over the earlier file.
#include "files/file_copy.h"

#include "files/file_system.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef __linux__
#include <sys/stat.h>
#endif

// Opens `path` as the system file that the copy is given: for reading, or
// for writing without emptying it.
static std::FILE *open_for(const std::string &path, const char *mode) {
  return std::fopen(path.c_str(), mode);
}

// Returns `size` bytes that tell their place, so that a block copied to the
// wrong place shows.
static std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
  }
  return bytes;
}

// The file copied over stays the same file, open elsewhere meanwhile, and
// holds the new bytes alone, whether it was longer, shorter or empty, and
// also where the copy takes several blocks of its own.
TEST(CopyFileOver, LeavesTheSameFileWithTheNewBytes) {
  const struct {
    std::string earlier;
    std::string output;
  } rows[] = {
      {"the earlier bytes, more of them", "new bytes"},
      {"short", "new bytes, more than before"},
      {"", "new bytes"},
      {"earlier", ""},
      {"short", numbered_bytes(3 * 1024 * 1024 + 1000)},
      {std::string(3 * 1024 * 1024, 'e'), numbered_bytes(2 * 1024 * 1024 + 1)}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.earlier.substr(0, 40));
    const std::string from = test_file_path("from");
    const std::string to = test_file_path("to");
    write_file(from, row.output);
    write_file(to, row.earlier);
    std::FILE *source = open_for(from, "rb");
    std::FILE *target = open_for(to, "r+b");
    ASSERT_TRUE(source && target);
    const std::size_t size = row.output.size();
    ASSERT_TRUE(
        reserve_file_space(system_file_of(target), row.earlier.size(), size));
    EXPECT_EQ(read_file(to).substr(0, row.earlier.size()), row.earlier);
    EXPECT_TRUE(
        copy_file_over(system_file_of(source), system_file_of(target), size));
    EXPECT_TRUE(is_same_file(target, to));
    std::fclose(source);
    std::fclose(target);
    EXPECT_TRUE(read_file(to) == row.output);
    EXPECT_TRUE(read_file(from) == row.output);
  }
}

// The room for the output is there before a byte is copied, and the file
// still holds its own bytes: where the system reserves room, the file keeps
// its length; else it ends in zeros.
TEST(ReserveFileSpace, TakesTheRoomAndKeepsTheBytes) {
  const std::string path = test_file_path("earlier");
  write_file(path, "earlier");
  std::FILE *file = open_for(path, "r+b");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(reserve_file_space(system_file_of(file), 7, 100000));
  std::fclose(file);
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(0, 7), "earlier");
  EXPECT_EQ(bytes.find_first_not_of('\0', 7), std::string::npos);
#ifdef __linux__
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_GE(status.st_blocks * 512, 100000);
#endif
}
