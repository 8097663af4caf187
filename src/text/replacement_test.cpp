// Tests of the output written beside the file it replaces, or in place.
#include "text/replacement.h"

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
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

// A folder of the test's own, empty.
static std::string fresh_folder(const std::string &tag) {
  const std::filesystem::path folder = test_file_path(tag);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  return folder.string() + "/";
}

static unsigned long this_process() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// A file that a killed run of the same process number left is neither
// taken nor touched.
TEST(OpenOutputFile, PicksANameThatNoFileHas) {
  const std::string folder = fresh_folder("folder");
  const std::string left =
      folder + "tarnwick-" + std::to_string(this_process()) + "-0.unfinished";
  write_file(left, "left by a killed run");
  Replacement replacement;
  std::FILE *file = open_replacement(folder + "out.gpx", replacement);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(replacement.final_path, folder + "out.gpx");
  EXPECT_EQ(replacement.unfinished_path, folder + "tarnwick-" +
                                             std::to_string(this_process()) +
                                             "-1.unfinished");
  EXPECT_EQ(read_file(left), "left by a killed run");
  end_replacement(replacement);
  EXPECT_FALSE(std::filesystem::exists(replacement.unfinished_path));
}

TEST(OpenOutputFile, WritesADeviceDirectly) {
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  Replacement replacement;
  std::FILE *file = open_replacement(device, replacement);
  ASSERT_NE(file, nullptr);
  EXPECT_GE(std::fputs("bytes\n", file), 0);
  std::fclose(file);
  EXPECT_EQ(replacement.final_path, "");
  EXPECT_EQ(replacement.unfinished_path, "");
}

#ifndef _WIN32
// The unfinished file lies beside the file that the links lead to, so that
// the rename replaces that file and leaves the links.
TEST(OpenOutputFile, WritesBesideTheFileThatLinksLeadTo) {
  const std::string links = fresh_folder("links");
  const std::string files = fresh_folder("files");
  write_file(files + "real.gpx", "earlier");
  const std::string real = std::filesystem::absolute(files + "real.gpx");
  ASSERT_EQ(symlink(real.c_str(), (links + "second.gpx").c_str()), 0);
  ASSERT_EQ(symlink("second.gpx", (links + "out.gpx").c_str()), 0);
  Replacement replacement;
  std::FILE *file = open_replacement(links + "out.gpx", replacement);
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  EXPECT_TRUE(complete_replacement(file, replacement));
  std::fclose(file);
  EXPECT_EQ(replacement.final_path, real);
  EXPECT_EQ(
      replacement.unfinished_path.rfind(
          std::filesystem::path(real).parent_path().string() + "/tarnwick-", 0),
      0u);
  ASSERT_TRUE(finish_replacement(replacement));
  EXPECT_EQ(read_file(links + "out.gpx"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(links + "out.gpx"));
  EXPECT_TRUE(std::filesystem::is_symlink(links + "second.gpx"));
}
#endif

#ifdef __linux__
// An earlier file with an extended attribute, which a new file would lack,
// gets the output copied over it: it stays the same file, with its
// attribute, and no other file is left.
TEST(OpenOutputFile, CopiesOverAFileWithExtendedAttributes) {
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
  std::fputs("new", file);
  EXPECT_TRUE(complete_replacement(file, replacement));
  EXPECT_TRUE(replacement.copied_over);
  std::fclose(file);
  EXPECT_EQ(read_file(path), "an earlier output, longer than the new one");
  EXPECT_TRUE(finish_replacement(replacement));
  end_replacement(replacement);
  EXPECT_EQ(read_file(path), "new");
  char value[8] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.tarnwick", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, earlier.st_ino);
  EXPECT_EQ(std::filesystem::status(path).permissions(), before.permissions());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}
#endif

#ifdef __linux__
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
TEST(OpenOutputFile, RenamesWhereTheNewFileGetsTheSameAttributes) {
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
    EXPECT_TRUE(complete_replacement(file, replacement));
    EXPECT_EQ(replacement.copied_over, changed);
    std::fclose(file);
    end_replacement(replacement);
  }
}
#endif
