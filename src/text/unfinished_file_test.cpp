// Tests of the unfinished file: made private, removed by an interruption,
// and never another run's.
#include "text/unfinished_file.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// A folder of the test's own, empty.
static std::string fresh_folder(const std::string &tag) {
  const std::filesystem::path folder = test_file_path(tag);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  return folder.string() + "/";
}

static std::size_t files_in(const std::string &folder) {
  std::size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

// The handler of an interruption removes the file while the run still has
// it open, which Windows allows only for a file opened to allow it; the
// file is then gone once it is closed, as when the process ends.
TEST(RemoveUnfinishedFile, RemovesItWhileItIsOpen) {
  const std::string folder = fresh_folder("folder");
  std::string name;
  std::FILE *file = create_unfinished_file(folder, 0, name);
  ASSERT_NE(file, nullptr);
  std::fputs("part of an output", file);
  std::fflush(file);
  remove_unfinished_file(name);
  std::fclose(file);
  EXPECT_EQ(files_in(folder), 0u);
}

// A file that this run didn't make is never removed, even when it has the
// name of an unfinished file.
TEST(RemoveUnfinishedFile, LeavesAFileThatTheRunDidNotMake) {
  const std::string folder = fresh_folder("folder");
  const std::string other = folder + "tarnwick-1-0.unfinished";
  write_file(other, "another run's");
  remove_unfinished_file(other);
  remove_unfinished_files_now();
  EXPECT_EQ(read_file(other), "another run's");
}

#ifndef _WIN32
TEST(CreateUnfinishedFile, IsReadableByItsOwnerAlone) {
  const std::string folder = fresh_folder("folder");
  mode_t mask = umask(0);
  std::string name;
  std::FILE *file = create_unfinished_file(folder, 0, name);
  umask(mask);
  ASSERT_NE(file, nullptr);
  struct stat status;
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  std::fclose(file);
  remove_unfinished_file(name);
}

// SIGINT, SIGTERM and SIGHUP remove the unfinished file, and the process
// then ends as the signal ends it; another run's file stays.
TEST(CreateUnfinishedFileDeathTest, AnEndingSignalRemovesIt) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string folder = fresh_folder("folder");
    const std::string other = folder + "tarnwick-1-0.unfinished";
    write_file(other, "another run's");
    EXPECT_EXIT(
        {
          std::string name;
          std::FILE *file = create_unfinished_file(folder, 0, name);
          std::fputs("part of an output", file);
          std::fflush(file);
          std::raise(signal_number);
          std::exit(0);
        },
        testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(files_in(folder), 1u);
    EXPECT_EQ(read_file(other), "another run's");
  }
}
#endif
