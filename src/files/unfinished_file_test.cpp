// Tests of the files a run makes for its output: made private under names no
// one foretells, removed by an interruption, and never another's.
#include "files/unfinished_file.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

// Makes an unfinished file in `folder`, which must take it.
static std::FILE *make_unfinished(const Folder &folder, RunFile &file) {
  CreationFailure failure;
  std::FILE *stream = create_unfinished_file(folder, 0, file, failure);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(failure, CreationFailure::NONE);
  return stream;
}

// Each name holds sixteen hexadecimal digits of the random source, so two
// runs, even of one process number, never pick the same one.
TEST(CreateUnfinishedFile, PicksANameNoOneForetells) {
  Folder folder;
  ASSERT_TRUE(open_folder(fresh_folder("folder"), folder));
  RunFile first;
  RunFile second;
  std::FILE *a = make_unfinished(folder, first);
  std::FILE *b = make_unfinished(folder, second);
  ASSERT_TRUE(a && b);
  const std::regex form("tarnwick-[0-9a-f]{16}\\.unfinished");
  EXPECT_TRUE(std::regex_match(first.name, form)) << first.name;
  EXPECT_TRUE(std::regex_match(second.name, form)) << second.name;
  EXPECT_NE(first.name, second.name);
  std::fclose(a);
  std::fclose(b);
  remove_run_file(first);
  remove_run_file(second);
  EXPECT_EQ(file_count(folder.path), 0u);
  close_folder(folder);
}

// The handler of an interruption removes the file while the run still has
// it open, which Windows allows only for a file opened to allow it; the
// file is then gone once it is closed, as when the process ends.
TEST(RemoveRunFile, RemovesItWhileItIsOpen) {
  Folder folder;
  ASSERT_TRUE(open_folder(fresh_folder("folder"), folder));
  RunFile file;
  std::FILE *stream = make_unfinished(folder, file);
  ASSERT_NE(stream, nullptr);
  std::fputs("part of an output", stream);
  std::fflush(stream);
  remove_run_file(file);
  std::fclose(stream);
  EXPECT_EQ(file_count(folder.path), 0u);
  close_folder(folder);
}

// A file that this run didn't make is never removed: neither one with the
// name of an unfinished file, nor one that took the name of the run's own
// file after that was moved away.
TEST(RemoveRunFile, LeavesAFileThatTheRunDidNotMake) {
  Folder folder;
  ASSERT_TRUE(open_folder(fresh_folder("folder"), folder));
  const std::string other =
      folder.path + "tarnwick-0123456789abcdef.unfinished";
  write_file(other, "another run's");
  RunFile file;
  std::FILE *stream = make_unfinished(folder, file);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  const std::string own = folder.path + file.name;
  std::filesystem::rename(own, folder.path + "moved");
  write_file(own, "put in its place");
  remove_run_files_now();
  remove_run_file(file);
  EXPECT_EQ(read_file(other), "another run's");
  EXPECT_EQ(read_file(own), "put in its place");
  close_folder(folder);
}

#ifndef _WIN32
TEST(CreateUnfinishedFile, IsReadableByItsOwnerAlone) {
  Folder folder;
  ASSERT_TRUE(open_folder(fresh_folder("folder"), folder));
  mode_t mask = umask(0);
  RunFile file;
  std::FILE *stream = make_unfinished(folder, file);
  umask(mask);
  ASSERT_NE(stream, nullptr);
  struct stat status;
  ASSERT_EQ(stat((folder.path + file.name).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  std::fclose(stream);
  remove_run_file(file);
  close_folder(folder);
}

// A folder that takes no new file refuses it, which the output's opening
// tells apart from any other failure. Root makes files in any folder, so a
// child of root's runs the case as nobody.
TEST(CreateUnfinishedFileDeathTest, TellsAFolderThatRefusesNewFiles) {
  const std::string path = fresh_folder("folder");
  chmod(path.c_str(), 0555);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) {
          std::exit(2);
        }
        Folder folder;
        RunFile file;
        CreationFailure failure;
        std::exit(open_folder(path, folder) &&
                          !create_unfinished_file(folder, 0, file, failure) &&
                          failure == CreationFailure::REFUSED
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
  chmod(path.c_str(), 0755);
}

// Every signal that would end the process removes the run's file, and the
// process then ends as the signal ends it; another run's file stays.
TEST(EndRunsOnInterruptionsDeathTest, AnEndingSignalRemovesTheFile) {
  for (int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
        SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal_number);
    const std::string path = fresh_folder("folder");
    const std::string other = path + "tarnwick-0123456789abcdef.unfinished";
    write_file(other, "another run's");
    EXPECT_EXIT(
        {
          end_runs_on_interruptions();
          Folder folder;
          open_folder(path, folder);
          RunFile file;
          CreationFailure failure;
          std::FILE *stream = create_unfinished_file(folder, 0, file, failure);
          std::fputs("part of an output", stream);
          std::fflush(stream);
          std::raise(signal_number);
          std::exit(0);
        },
        testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(file_count(path), 1u);
    EXPECT_EQ(read_file(other), "another run's");
  }
}

// A signal that comes while the interruptions are held back takes effect
// once they are released, not before.
TEST(EndRunsOnInterruptionsDeathTest, HeldSignalsWaitForTheRelease) {
  const std::string path = fresh_folder("folder");
  EXPECT_EXIT(
      {
        end_runs_on_interruptions();
        Folder folder;
        open_folder(path, folder);
        RunFile file;
        CreationFailure failure;
        std::fclose(create_unfinished_file(folder, 0, file, failure));
        hold_interruptions();
        std::raise(SIGTERM);
        write_file(path + "still-running", "");
        release_interruptions();
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(std::filesystem::exists(path + "still-running"));
  EXPECT_EQ(file_count(path), 1u);
}

// A signal that the run was started to ignore, as nohup does, stays
// ignored; a write to a pipe that nobody reads fails instead of ending the
// process.
TEST(EndRunsOnInterruptionsDeathTest, IgnoredSignalsStayIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        end_runs_on_interruptions();
        std::raise(SIGHUP);
        int ends[2];
        if (pipe(ends) != 0) {
          std::exit(2);
        }
        close(ends[0]);
        std::exit(write(ends[1], "x", 1) < 0 && errno == EPIPE ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
}
#endif
