// Files for unit tests: paths of their own and whole-file reads and writes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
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

// Returns a folder of the test's own, named as test_file_path names a file,
// made anew and empty; the path ends in "/".
inline std::string fresh_folder(const std::string &tag) {
  const std::filesystem::path folder = test_file_path(tag);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  return folder.string() + "/";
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
