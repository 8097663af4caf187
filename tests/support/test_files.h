// Files for unit tests: paths of their own and whole-file reads and writes.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// Returns a path in the working directory named after the running test and
// `tag`. A death test's child, which on Windows runs the test again in a new
// process, gets the same path as its parent.
inline std::string test_file_path(const std::string &tag) {
  const testing::TestInfo *test =
      testing::UnitTest::GetInstance()->current_test_info();
  return std::string("test_") + test->test_suite_name() + "_" + test->name() +
         "_" + tag;
}

inline std::string read_file(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}
