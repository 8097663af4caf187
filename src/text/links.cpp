// Symbolic links: the file that a path leads to through them.
#include "text/links.h"

#include "text/file_system.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

// As many symbolic links as the system follows in one path.
static constexpr int MAX_LINKS = 40;

#ifdef _WIN32
// A symbolic link's reparse data: the tag, the offsets and lengths of its
// two names, its flags, then the names; and the flag of a relative target.
static constexpr std::size_t LINK_NAMES = 20;
static constexpr unsigned long LINK_RELATIVE = 1;

static unsigned read_number(std::string_view data, std::size_t at,
                            std::size_t size) {
  unsigned long number = 0;
  std::memcpy(&number, data.data() + at, size);
  return static_cast<unsigned>(number);
}

bool symbolic_link_target(std::string_view data, std::wstring &target,
                          bool &relative) {
  if (data.size() < LINK_NAMES ||
      read_number(data, 0, 4) != IO_REPARSE_TAG_SYMLINK) {
    return false;
  }
  std::size_t offset = read_number(data, 8, 2);
  std::size_t length = read_number(data, 10, 2);
  if (LINK_NAMES + offset + length > data.size() || length % 2 != 0) {
    return false;
  }
  target.assign(length / 2, L'\0');
  std::memcpy(&target[0], data.data() + LINK_NAMES + offset, length);
  // The system's own name of an absolute target opens with "\??\".
  if (target.rfind(L"\\??\\", 0) == 0) {
    target[1] = L'\\';
  }
  relative = (read_number(data, 16, 4) & LINK_RELATIVE) != 0;
  return true;
}

// Reads the target of the symbolic link at `path`, as a path that is full
// or relative to the link's folder. Returns false when `path` is no link.
static bool read_link(const std::string &path, std::string &target) {
  HANDLE link = CreateFileW(
      wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (link == INVALID_HANDLE_VALUE) {
    return false;
  }
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  bool read =
      DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                      static_cast<DWORD>(data.size()), &size, nullptr) != 0;
  CloseHandle(link);
  std::wstring wide;
  bool relative = false;
  if (!read || !symbolic_link_target(std::string_view(data.data(), size), wide,
                                     relative)) {
    return false;
  }
  target =
      relative ? folder_of(path) + utf8_from_wide(wide) : utf8_from_wide(wide);
  return true;
}
#else
static bool read_link(const std::string &path, std::string &target) {
  std::vector<char> name(4096);
  ssize_t length = readlink(path.c_str(), name.data(), name.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) {
    return false;
  }
  std::string link(name.data(), static_cast<std::size_t>(length));
  target = link[0] == '/' ? link : folder_of(path) + link;
  return true;
}
#endif

std::string linked_file(const std::string &path) {
  std::string file = path;
  for (int links = 0; links < MAX_LINKS; ++links) {
    std::string target;
    if (!read_link(file, target)) {
      break;
    }
    file = target;
  }
  return file;
}
