// The output written to an unfinished file beside the file it replaces, and
// renamed over that file once it is complete.
#include "text/unfinished_file.h"

#include "text/file_system.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

// Attempts at a name of an unfinished file that no other file has.
static constexpr unsigned UNFINISHED_NAMES = 1000;

// The folder part of `path`: everything up to its last directory separator,
// or nothing for a file in the current directory.
static std::string folder_of(const std::string &path) {
#ifdef _WIN32
  std::string::size_type separator = path.find_last_of("\\/");
  // "C:tour.gpx" lies in the current directory of drive C:.
  if (separator == std::string::npos && path.size() > 1 && path[1] == ':') {
    separator = 1;
  }
#else
  std::string::size_type separator = path.rfind('/');
#endif
  return separator == std::string::npos ? std::string()
                                        : path.substr(0, separator + 1);
}

// The name of an unfinished file in `folder`: it shows that the file is not
// done, and the process number keeps it apart from another run's.
static std::string unfinished_name(const std::string &folder, unsigned n) {
#ifdef _WIN32
  unsigned long process = GetCurrentProcessId();
#else
  unsigned long process = static_cast<unsigned long>(getpid());
#endif
  return folder + "tarnwick-" + std::to_string(process) + "-" +
         std::to_string(n) + ".unfinished";
}

// Creates the file `name`, which must not exist, for writing. Returns its
// stream, or null with errno telling why.
#ifdef _WIN32
static std::FILE *create_new_file(const std::string &name) {
  int descriptor =
      _wopen(wide_path(name).c_str(),
             _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
             _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    return nullptr;
  }
  std::FILE *file = _fdopen(descriptor, "wb");
  if (!file) {
    _close(descriptor);
    _wremove(wide_path(name).c_str());
  }
  return file;
}
#else
static std::FILE *create_new_file(const std::string &name) {
  int descriptor =
      open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return nullptr;
  }
  std::FILE *file = fdopen(descriptor, "wb");
  if (!file) {
    close(descriptor);
    unlink(name.c_str());
  }
  return file;
}
#endif

// Opens a new unfinished file beside `final_path` and fills `replacement`.
// Returns null when the folder takes no new file.
static std::FILE *open_unfinished(const std::string &final_path,
                                  Replacement &replacement) {
  std::string folder = folder_of(final_path);
  for (unsigned n = 0; n < UNFINISHED_NAMES; ++n) {
    std::string name = unfinished_name(folder, n);
    std::FILE *file = create_new_file(name);
    if (file) {
      replacement.final_path = final_path;
      replacement.unfinished_path = name;
      return file;
    }
    // An unfinished file that a killed run left has this name: try the next.
    if (errno != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;
}

#ifdef _WIN32
// The path by which the system knows the open file `handle`, symbolic links
// resolved; `path` when it can't tell.
static std::string final_path_of(HANDLE handle, const std::string &path) {
  std::wstring name(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(
      handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= name.size()) {
    return path;
  }
  return utf8_from_wide(std::wstring_view(name.data(), length));
}

std::FILE *open_output_file(const std::string &path, Replacement &replacement) {
  std::wstring wide = wide_path(path);
  // Opening an existing file for writing, without emptying it, tells whether
  // it may be written and what it is.
  HANDLE existing =
      CreateFileW(wide.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return nullptr;
    }
    return open_unfinished(path, replacement);
  }
  bool regular = GetFileType(existing) == FILE_TYPE_DISK;
  std::string final_path = final_path_of(existing, path);
  CloseHandle(existing);
  if (!regular) {
    return _wfopen(wide.c_str(), L"wb");
  }
  return open_unfinished(final_path, replacement);
}

bool sync_file(std::FILE *file) {
  return _commit(_fileno(file)) == 0;
}

void start_writeback(std::FILE *) {}

bool finish_replacement(const Replacement &replacement) {
  std::wstring from = wide_path(replacement.unfinished_path);
  std::wstring to = wide_path(replacement.final_path);
  // A file that another program replaces at the same moment is held by it
  // for a short while, which denies the rename; it waits up to a second.
  const int ATTEMPTS = 50;
  const DWORD PAUSE_MS = 20;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      return false;
    }
    Sleep(PAUSE_MS);
  }
  return false;
}

void remove_unfinished(const Replacement &replacement) {
  DeleteFileW(wide_path(replacement.unfinished_path).c_str());
}
#else
// The name of the file that `path` leads to: each symbolic link's target,
// read from the link's folder, until a name is no link.
static std::string followed_links(std::string path) {
  // As many links as the system follows in one path, and room for a target.
  const int MAX_LINKS = 40;
  std::vector<char> target(4096);
  for (int links = 0; links < MAX_LINKS; ++links) {
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      break;
    }
    std::string link(target.data(), static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : folder_of(path) + link;
  }
  return path;
}

// Tells whether the existing file at `path` may be written: it opens for
// writing, without being emptied.
static bool may_be_written(const std::string &path) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

// Gives the new file at `descriptor` the owner and the permission bits of
// `status` as far as the user and the file system allow; where they don't,
// it keeps those of any new file.
static void keep_owner_and_mode(int descriptor, const struct stat &status) {
  // A user may give a file only to themselves and their own groups.
  bool owner_kept = fchown(descriptor, status.st_uid, status.st_gid) == 0;
  // The set-user and set-group bits are not handed to another owner.
  mode_t mode = status.st_mode & (owner_kept ? 07777 : 0777);
  fchmod(descriptor, mode);
}

std::FILE *open_output_file(const std::string &path, Replacement &replacement) {
  std::string final_path = followed_links(path);
  struct stat status;
  if (stat(final_path.c_str(), &status) != 0) {
    // Only a file that isn't there yet is made; a path that can't be looked
    // at can't be written either.
    return errno == ENOENT ? open_unfinished(final_path, replacement) : nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    return std::fopen(path.c_str(), "wb");
  }
  if (!may_be_written(final_path)) {
    return nullptr;
  }
  std::FILE *file = open_unfinished(final_path, replacement);
  if (file) {
    keep_owner_and_mode(fileno(file), status);
  }
  return file;
}

bool sync_file(std::FILE *file) {
  return fsync(fileno(file)) == 0;
}

void start_writeback(std::FILE *file) {
#ifdef __linux__
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

bool finish_replacement(const Replacement &replacement) {
  return std::rename(replacement.unfinished_path.c_str(),
                     replacement.final_path.c_str()) == 0;
}

void remove_unfinished(const Replacement &replacement) {
  unlink(replacement.unfinished_path.c_str());
}
#endif
