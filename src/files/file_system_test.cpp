// Tests of the file system's side of the file layer: names and identity.
#include "files/file_system.h"

#include "characters/utf16.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Writes `bytes` to the file at `path`, opened through the file layer.
static void put_file(const std::string &path, const std::string &bytes) {
  std::FILE *file = open_file(path, "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The bytes of the file at `path`, opened through the file layer.
static std::string take_file(const std::string &path) {
  std::FILE *file = open_file(path, "rb");
  if (!file) {
    return "<none>";
  }
  std::string bytes;
  char block[256];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, got);
  }
  std::fclose(file);
  return bytes;
}

// Names that differ only in characters outside the ANSI code page, which a
// narrow interface maps to look-alikes or to "?", are distinct files.
TEST(OpenFile, TakesEveryCharacterOfAName) {
  const std::vector<std::string> names = {
      "\xc5\x81\xc3\xb3"
      "d\xc5\xba", // Łódź
      "L\xc3\xb3"
      "dz",                                               // Lódz
      "\xd0\x94\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb3\xd0\xb0", // Дорога
      "\xe6\x9d\xb1\xe4\xba\xac",                         // 東京
      "\xf0\x9f\x97\xba", // a character beyond U+FFFF
  };
  for (const std::string &name : names) {
    put_file(test_file_path(name), "content of " + name);
  }
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string path = test_file_path(name);
    EXPECT_EQ(take_file(path), "content of " + name);
    std::FILE *file = open_file(path, "rb");
    ASSERT_NE(file, nullptr);
    for (const std::string &other : names) {
      EXPECT_EQ(is_same_file(file, test_file_path(other)), other == name)
          << other;
    }
    std::fclose(file);
  }
}

#ifdef _WIN32
TEST(LongPathForm, MarksAFullPathAsLong) {
  struct Row {
    std::wstring full;
    std::wstring long_form;
  };
  const std::vector<Row> rows = {
      {L"C:\\gps\\tour.gpx", L"\\\\?\\C:\\gps\\tour.gpx"},
      {L"\\\\server\\share\\tour.gpx", L"\\\\?\\UNC\\server\\share\\tour.gpx"},
      {L"\\\\?\\C:\\gps\\tour.gpx", L"\\\\?\\C:\\gps\\tour.gpx"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(utf8_from_wide(row.full));
    EXPECT_TRUE(long_path_form(row.full) == row.long_form);
  }
}

// A path whose full form is beyond the classic limit is given to the file
// API in the long form, made full and normalised; a shorter one as it is.
TEST(WidePath, GivesALongPathInTheLongForm) {
  const std::string folder(120, 'f');
  const std::string path =
      folder + "\\..\\" + folder + "\\" + folder + "\\a.gpx";
  const std::wstring wide = wide_path(path);
  std::wstring full(32768, L'\0');
  full.resize(GetFullPathNameW(wide_from_utf8(path).c_str(),
                               static_cast<DWORD>(full.size()), &full[0],
                               nullptr));
  EXPECT_TRUE(wide == L"\\\\?\\" + full);
  EXPECT_EQ(wide.find(L".."), std::wstring::npos);
  EXPECT_TRUE(wide_path("gps\\tour.gpx") == L"gps\\tour.gpx");
  EXPECT_TRUE(wide_path("NUL") == L"NUL");
}
#endif

TEST(IsSameFile, TellsNamedFilesApartByIdentity) {
  const std::string path = test_file_path("one");
  const std::string other = test_file_path("other");
  put_file(path, "x");
  put_file(other, "x");
  struct Row {
    std::string a;
    std::string b;
    bool same;
  };
  std::vector<Row> rows = {
      {path, path, true},
      {path, "./" + path, true},
      {"./" + path, path, true},
      {path, other, false},
      {path, test_file_path("missing"), false},
      {test_file_path("missing"), test_file_path("missing"), false},
      {"", "", false},
      {path, "", false},
  };
#ifdef _WIN32
  rows.push_back({path, ".\\" + path, true});
#else
  const std::string link = test_file_path("link");
  const std::string hard = test_file_path("hard");
  std::remove(link.c_str());
  std::remove(hard.c_str());
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  rows.push_back({link, path, true});
  rows.push_back({hard, link, true});
  rows.push_back({hard, other, false});
#endif
  for (const Row &row : rows) {
    SCOPED_TRACE(row.a + " | " + row.b);
    EXPECT_EQ(is_same_file(row.a, row.b), row.same);
  }
}

TEST(IsSameFile, TellsFilesApartByIdentity) {
  const std::string path = test_file_path("same");
  std::string other = test_file_path("other");
  write_file(path, "x");
  write_file(other, "x");
  std::FILE *file = open_file(path, "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(is_same_file(file, path));
  EXPECT_TRUE(is_same_file(file, "./" + path));
  EXPECT_FALSE(is_same_file(file, other));
  EXPECT_FALSE(is_same_file(file, test_file_path("missing")));
  std::fclose(file);
}

// Files on two file systems may have the same inode number: the roots of
// /proc and /sys both have inode 1 on Linux.
TEST(IsSameFile, TellsFileSystemsApart) {
#ifdef _WIN32
  GTEST_SKIP() << "/proc and /sys are file systems of Linux";
#else
  struct stat proc_root;
  struct stat sys_root;
  if (stat("/proc", &proc_root) != 0 || stat("/sys", &sys_root) != 0) {
    GTEST_SKIP() << "no /proc or no /sys on this system";
  }
  if (proc_root.st_ino != sys_root.st_ino ||
      proc_root.st_dev == sys_root.st_dev) {
    GTEST_SKIP() << "/proc and /sys don't share an inode number across two "
                    "file systems here";
  }
  const std::string proc = "/proc";
  std::FILE *file = open_file(proc, "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(is_same_file(file, proc));
  EXPECT_FALSE(is_same_file(file, "/sys"));
  std::fclose(file);
#endif
}
