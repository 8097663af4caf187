// Files for unit tests: paths of their own, whole-file reads and writes, and
// files told apart by their identity.
#pragma once
#include "files/file_system.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Returns how many files the folder `folder` holds.
inline std::size_t file_count(const std::string &folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder),
                    std::filesystem::directory_iterator()));
}

// Tells whether `path` names the file open as `file`, by identity: the same
// file also through another spelling or a link. False when `path` names no
// file.
inline bool is_same_file(std::FILE *file, const std::string &path) {
  return file && is_same_identity(identity_of_system_file(system_file_of(file)),
                                  identity_of_path(path));
}

// Tells whether `path` and `other_path` name one file, by identity as above.
inline bool is_same_file(const std::string &path,
                         const std::string &other_path) {
  return is_same_identity(identity_of_path(path), identity_of_path(other_path));
}
