// Tests of the file that a path leads to through symbolic links.
#include "text/links.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef _WIN32
// Each link is followed from its own folder, to a file that need not exist.
TEST(LinkedFile, FollowsEveryLink) {
  const std::string folder = test_file_path("folder");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/data");
  const std::string absolute =
      std::filesystem::absolute(folder + "/data/real.gpx").string();
  ASSERT_EQ(symlink("data/link.gpx", (folder + "/out.gpx").c_str()), 0);
  ASSERT_EQ(symlink("real.gpx", (folder + "/data/link.gpx").c_str()), 0);
  ASSERT_EQ(symlink(absolute.c_str(), (folder + "/absolute.gpx").c_str()), 0);
  const struct {
    std::string path;
    std::string file;
  } rows[] = {
      {folder + "/out.gpx", folder + "/data/real.gpx"},
      {folder + "/absolute.gpx", absolute},
      {folder + "/data/real.gpx", folder + "/data/real.gpx"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(linked_file(row.path), row.file);
  }
}
#endif

#ifdef _WIN32
// A symbolic link's reparse data: the tag, the lengths, the flags, then the
// substitute name and the print name.
static std::string link_data(unsigned long tag, const std::wstring &name,
                             unsigned long flags) {
  std::string data(20, '\0');
  unsigned short length = static_cast<unsigned short>(name.size() * 2);
  std::memcpy(&data[0], &tag, 4);
  std::memcpy(&data[10], &length, 2); // the substitute name at 0
  std::memcpy(&data[12], &length, 2); // the print name after it
  std::memcpy(&data[14], &length, 2);
  std::memcpy(&data[16], &flags, 4);
  std::string names(2 * length, '\0');
  std::memcpy(&names[0], name.data(), length);
  std::memcpy(&names[length], name.data(), length);
  return data + names;
}

// The target of a dangling link is read from its reparse data, so that the
// output goes to that file and the link stays.
TEST(SymbolicLinkTarget, ReadsTheTargetOfALink) {
  const struct {
    const char *what;
    std::string data;
    bool link;
    std::wstring target;
    bool relative;
  } rows[] = {
      {"absolute",
       link_data(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\gps\\a.gpx", 0), true,
       L"\\\\?\\C:\\gps\\a.gpx", false},
      {"relative", link_data(IO_REPARSE_TAG_SYMLINK, L"..\\gps\\a.gpx", 1),
       true, L"..\\gps\\a.gpx", true},
      {"a mount point", link_data(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\C:\\", 0),
       false, L"", false},
      {"cut short",
       link_data(IO_REPARSE_TAG_SYMLINK, L"a.gpx", 0).substr(0, 24), false, L"",
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    std::wstring target;
    bool relative = false;
    ASSERT_EQ(symbolic_link_target(row.data, target, relative), row.link);
    if (row.link) {
      EXPECT_TRUE(target == row.target);
      EXPECT_EQ(relative, row.relative);
    }
  }
}
#endif
