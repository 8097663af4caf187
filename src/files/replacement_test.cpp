// Tests of the output written beside the file it replaces, put in its place
// by a rename or a copy, or written directly.
#include "files/replacement.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

// Writes `bytes` as the complete output of `replacement` and puts it in its
// place.
static OutputEnd put_in_place(std::FILE *file, Replacement &replacement,
                              const std::string &bytes) {
  std::fputs(bytes.c_str(), file);
  std::fflush(file);
  std::string kept;
  return put_output_in_place(file, replacement, kept);
}

// An output over an earlier file goes to an unfinished file beside it,
// which takes its place only once the output is complete.
TEST(OpenReplacement, WritesBesideTheEarlierFile) {
  const std::string folder = fresh_folder("folder");
  const std::string path = folder + "out.gpx";
  write_file(path, "earlier");
  Replacement replacement;
  std::FILE *file = open_replacement(path, replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(replacement.way, OutputWay::RENAME);
  EXPECT_EQ(replacement.final_name, "out.gpx");
  EXPECT_TRUE(std::filesystem::exists(folder + replacement.file.name));
  EXPECT_EQ(file_count(folder), 2u);
  EXPECT_EQ(read_file(path), "earlier");
  EXPECT_EQ(put_in_place(file, replacement, "new"), OutputEnd::IN_PLACE);
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(file_count(folder), 1u);
}

// A file that is no regular file is written directly, and nothing is made
// beside it.
TEST(OpenReplacement, WritesAnotherFileDirectly) {
  const std::string folder = fresh_folder("folder");
#ifdef _WIN32
  const std::string path = "NUL";
#else
  const std::string path = folder + "out.pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
#endif
  Replacement replacement;
  std::FILE *file = open_replacement(path, replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(replacement.way, OutputWay::DIRECT);
  EXPECT_GE(std::fputs("bytes\n", file), 0);
  EXPECT_EQ(std::fclose(file), 0);
#ifndef _WIN32
  char read_back[16] = {};
  EXPECT_EQ(read(reader, read_back, sizeof read_back), 6);
  close(reader);
  EXPECT_EQ(file_count(folder), 1u);
#endif
}

#ifndef _WIN32
// The system follows the links, and the unfinished file lies beside the
// file that they lead to, so that the rename replaces that file and leaves
// the links.
TEST(OpenReplacement, WritesBesideTheFileThatLinksLeadTo) {
  const std::string links = fresh_folder("links");
  const std::string files = fresh_folder("files");
  write_file(files + "real.gpx", "earlier");
  const std::string real = std::filesystem::absolute(files + "real.gpx");
  ASSERT_EQ(symlink(real.c_str(), (links + "second.gpx").c_str()), 0);
  ASSERT_EQ(symlink("second.gpx", (links + "out.gpx").c_str()), 0);
  Replacement replacement;
  std::FILE *file = open_replacement(links + "out.gpx", replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(replacement.folder.path + replacement.final_name, real);
  EXPECT_EQ(file_count(files), 2u);
  EXPECT_EQ(put_in_place(file, replacement, "new"), OutputEnd::IN_PLACE);
  EXPECT_EQ(read_file(links + "out.gpx"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(links + "out.gpx"));
  EXPECT_TRUE(std::filesystem::is_symlink(links + "second.gpx"));
  EXPECT_EQ(file_count(files), 1u);
}

// A link that leads nowhere gets its file where it points, made by the
// system; the run removes that file when it gives the output up.
TEST(OpenReplacement, MakesTheFileOfALinkThatLeadsNowhere) {
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "complete" : "given up");
    const std::string folder = fresh_folder("folder");
    ASSERT_EQ(symlink("data/new.gpx", (folder + "out.gpx").c_str()), 0);
    std::filesystem::create_directory(folder + "data");
    Replacement replacement;
    std::FILE *file = open_replacement(folder + "out.gpx", replacement);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(replacement.way, OutputWay::MADE);
    if (complete) {
      EXPECT_EQ(put_in_place(file, replacement, "new"), OutputEnd::IN_PLACE);
      EXPECT_EQ(read_file(folder + "data/new.gpx"), "new");
    } else {
      give_up_output(file, replacement);
      EXPECT_FALSE(std::filesystem::exists(folder + "data/new.gpx"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "out.gpx"));
  }
}

// A complete output is no longer among the run's files: an interruption
// that comes after it took its place removes nothing, neither an output
// renamed into place nor one made where a link that led nowhere points, and
// it leaves its place among them free for the next output.
TEST(PutOutputInPlace, LeavesNothingForAnInterruptionToRemove) {
  for (bool made : {false, true}) {
    SCOPED_TRACE(made ? "made through a link" : "renamed");
    const std::string folder = fresh_folder("folder");
    for (int output = 0; output <= RUN_FILES; ++output) {
      SCOPED_TRACE(output);
      const std::string path = folder + "out" + std::to_string(output);
      if (made) {
        ASSERT_EQ(
            symlink(("new" + std::to_string(output)).c_str(), path.c_str()), 0);
      }
      Replacement replacement;
      std::FILE *file = open_replacement(path, replacement);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(replacement.way, made ? OutputWay::MADE : OutputWay::RENAME);
      EXPECT_EQ(put_in_place(file, replacement, "new"), OutputEnd::IN_PLACE);
    }
    remove_run_files_now();
    for (int output = 0; output <= RUN_FILES; ++output) {
      EXPECT_EQ(read_file(folder + "out" + std::to_string(output)), "new");
    }
  }
}

// Once opened, the earlier file and the unfinished file are reached through
// what the run holds open: names swapped for links meanwhile, by whoever may
// change the folder, are neither read nor written through, whether the
// output is renamed or copied into place.
TEST(PutOutputInPlace, WorksOnTheFilesItHoldsOpen) {
  for (OutputWay way : {OutputWay::RENAME, OutputWay::COPY}) {
    SCOPED_TRACE(way == OutputWay::RENAME ? "renamed" : "copied");
    const std::string folder = fresh_folder("folder");
    const std::string elsewhere = fresh_folder("elsewhere");
    const std::string path = folder + "out.gpx";
    write_file(path, "earlier");
    write_file(elsewhere + "secret", "secret");
    write_file(elsewhere + "victim", "victim");
    // Bits that the output's own would change, were they set through a name.
    chmod((elsewhere + "secret").c_str(), 0600);
    chmod((elsewhere + "victim").c_str(), 0640);
    Replacement replacement;
    std::FILE *file = open_replacement(path, replacement);
    ASSERT_NE(file, nullptr);
    replacement.way = way;
    const std::string unfinished = folder + replacement.file.name;
    std::filesystem::rename(unfinished, folder + "unfinished.moved");
    std::filesystem::rename(path, folder + "earlier.moved");
    std::filesystem::create_symlink(
        std::filesystem::absolute(elsewhere + "secret"), unfinished);
    std::filesystem::create_symlink(
        std::filesystem::absolute(elsewhere + "victim"), path);
    std::string kept;
    std::fputs("new", file);
    std::fflush(file);
    put_output_in_place(file, replacement, kept);
    EXPECT_EQ(read_file(elsewhere + "secret"), "secret");
    EXPECT_EQ(read_file(elsewhere + "victim"), "victim");
    struct stat secret;
    struct stat victim;
    ASSERT_EQ(stat((elsewhere + "secret").c_str(), &secret), 0);
    ASSERT_EQ(stat((elsewhere + "victim").c_str(), &victim), 0);
    EXPECT_EQ(secret.st_mode & 07777, 0600u);
    EXPECT_EQ(victim.st_mode & 07777, 0640u);
    if (way == OutputWay::COPY) {
      EXPECT_EQ(read_file(folder + "earlier.moved"), "new");
    }
  }
}
#endif

#ifdef __linux__
// An earlier file with an extended attribute, which a new file would lack,
// gets the output copied over it: it stays the same file, with its
// attribute, and no other file is left.
TEST(OpenReplacement, CopiesOverAFileWithExtendedAttributes) {
  const std::string folder = fresh_folder("folder");
  const std::string path = folder + "out.gpx";
  write_file(path, "an earlier output, longer than the new one");
  if (setxattr(path.c_str(), "user.tarnwick", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes here";
  }
  const std::filesystem::file_status before = std::filesystem::status(path);
  struct stat earlier;
  ASSERT_EQ(stat(path.c_str(), &earlier), 0);
  Replacement replacement;
  std::FILE *file = open_replacement(path, replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(replacement.way, OutputWay::COPY);
  EXPECT_EQ(read_file(path), "an earlier output, longer than the new one");
  EXPECT_EQ(put_in_place(file, replacement, "new"), OutputEnd::IN_PLACE);
  EXPECT_EQ(read_file(path), "new");
  char value[8] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.tarnwick", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, earlier.st_ino);
  EXPECT_EQ(std::filesystem::status(path).permissions(), before.permissions());
  EXPECT_EQ(file_count(folder), 1u);
}

// A POSIX ACL of the owner, a named user, the mask, the group and the rest,
// in the form the system keeps it in an extended attribute; `named` gives
// the named user's bits.
static std::string access_control_list(unsigned named) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t bits;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, 0xFFFFFFFF},
                           {0x02, std::uint16_t(named), 0},
                           {0x04, 4, 0xFFFFFFFF},
                           {0x10, 6, 0xFFFFFFFF},
                           {0x20, 4, 0xFFFFFFFF}};
  std::string list(4, '\0');
  list[0] = 2; // the version of the form
  list.append(reinterpret_cast<const char *>(entries), sizeof entries);
  return list;
}

// A new file that gets at its creation the attributes the earlier one has,
// here the ACL that the folder hands down, takes its place by a rename: a
// security label of the folder's own type is kept the same way. An earlier
// file whose ACL differs has the output copied over it.
TEST(OpenReplacement, RenamesWhereTheNewFileGetsTheSameAttributes) {
  const std::string folder = fresh_folder("folder");
  const std::string inherited = access_control_list(6);
  if (setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(),
               inherited.size(), 0) != 0) {
    GTEST_SKIP() << "the file system keeps no ACLs here";
  }
  const std::string path = folder + "out.gpx";
  write_file(path, "an earlier output");
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "an ACL of its own" : "the folder's ACL");
    if (changed) {
      const std::string own = access_control_list(4);
      ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", own.data(),
                         own.size(), 0),
                0);
    }
    Replacement replacement;
    std::FILE *file = open_replacement(path, replacement);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(replacement.way, changed ? OutputWay::COPY : OutputWay::RENAME);
    give_up_output(file, replacement);
    EXPECT_EQ(file_count(folder), 1u);
  }
}
#endif
