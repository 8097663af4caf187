// The replacement: the output that takes the place of the file at its path
// only once it is complete, or is written in place.
#include "text/replacement.h"

#include "text/file_copy.h"
#include "text/file_system.h"
#include "text/links.h"
#include "text/unfinished_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

// Opens a new unfinished file for an output that replaces `final_path`,
// which holds no file yet.
static std::FILE *open_new_output(const std::string &final_path,
                                  Replacement &replacement) {
  std::FILE *file = create_unfinished_file(folder_of(final_path), 0,
                                           replacement.unfinished_path);
  if (file) {
    replacement.final_path = final_path;
  }
  return file;
}

void end_replacement(Replacement &replacement) {
  remove_unfinished_file(replacement.unfinished_path);
  replacement.unfinished_path.clear();
}

#ifdef _WIN32
static constexpr DWORD SHARE_ALL =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path by which the system knows the open file `handle`, symbolic links
// resolved and in full, as the replace-file call needs it; `path` when it
// can't tell.
static std::string final_path_of(HANDLE handle, const std::string &path) {
  std::wstring name(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(
      handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= name.size()) {
    return path;
  }
  return utf8_from_wide(std::wstring_view(name.data(), length));
}

// Opens the existing file `path` for writing, emptied.
static std::FILE *open_in_place(const std::string &path) {
  HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  // Emptied through the open file, since an open that empties it is
  // refused for a hidden or a system file.
  if (!SetEndOfFile(file)) {
    CloseHandle(file);
    return nullptr;
  }
  return stream_of_handle(file);
}

std::FILE *open_replacement(const std::string &path, Replacement &replacement) {
  // Opening an existing file for writing, without emptying it, tells whether
  // it may be written and what it is.
  HANDLE existing =
      CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return nullptr;
    }
    return open_new_output(linked_file(path), replacement);
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  bool regular = GetFileType(existing) == FILE_TYPE_DISK &&
                 GetFileInformationByHandle(existing, &information);
  std::string final_path = final_path_of(existing, path);
  CloseHandle(existing);
  if (!regular) {
    return _wfopen(wide_path(path).c_str(), L"wb");
  }
  // A read-only file is not written. Windows refuses to open it for
  // writing, but wine lets an administrator do so.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return nullptr;
  }
  // The new file is hidden or a system file as the earlier one was, which
  // the replace-file call doesn't carry over everywhere.
  unsigned long attributes = information.dwFileAttributes &
                             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  std::FILE *file = create_unfinished_file(folder_of(final_path), attributes,
                                           replacement.unfinished_path);
  if (!file) {
    return open_in_place(final_path);
  }
  replacement.final_path = final_path;
  replacement.earlier = true;
  return file;
}

bool sync_file(std::FILE *file) {
  return _commit(_fileno(file)) == 0;
}

void start_writeback(std::FILE *) {}

bool complete_replacement(std::FILE *file, Replacement &replacement) {
  return replacement.copied_over || sync_file(file);
}

// Tells whether the file `path` may be removed now: no other program holds
// it open without sharing its removal. A file that is gone may be too.
static bool may_be_removed(const std::string &path) {
  HANDLE file = CreateFileW(wide_path(path).c_str(), DELETE, SHARE_ALL, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  CloseHandle(file);
  return true;
}

// Puts the unfinished file in the final one's place. Returns false when the
// system refuses it; GetLastError tells why.
static bool take_place(const Replacement &replacement) {
  // The replace-file call, refused by a file that another program holds
  // open, may leave a temporary file of its own beside it (wine's does).
  if (replacement.earlier && !may_be_removed(replacement.final_path)) {
    return false;
  }
  if (replacement.earlier &&
      replace_by_unfinished_file(replacement.unfinished_path,
                                 replacement.final_path)) {
    return true;
  }
  // No earlier file is there: there was none, the call moved it away and
  // could not put the output in its place, or another program replaced it
  // at this moment. The output takes the place that is free now.
  DWORD error = replacement.earlier ? GetLastError() : ERROR_FILE_NOT_FOUND;
  return (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
          error == ERROR_FILE_NOT_FOUND) &&
         rename_unfinished_file(replacement.unfinished_path,
                                replacement.final_path);
}

// A refusal by a file that another program holds open, sharing its writing
// but not its removal; the output is then written in place.
static bool is_held_open(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

bool finish_replacement(Replacement &replacement) {
  if (!replacement.copied_over) {
    if (take_place(replacement)) {
      replacement.unfinished_path.clear();
      return true;
    }
    if (!is_held_open(GetLastError())) {
      return false;
    }
  }
  return copy_file_over(replacement.unfinished_path, replacement.final_path);
}
#else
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

// The permission bits that a new file gets from the creation mask.
static unsigned new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}

#ifdef __linux__
// Returns the names of the extended attributes that `list` gives, each
// ended by a NUL, as the system's list calls hand them over; `list` is
// called with a buffer and its size. Empty when there are none, or when
// they can't be told.
template <typename List> static std::vector<char> attribute_names(List list) {
  ssize_t size = list(nullptr, 0);
  if (size <= 0) {
    return std::vector<char>();
  }
  std::vector<char> names(static_cast<std::size_t>(size));
  size = list(names.data(), names.size());
  names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return names;
}

// Returns the value of an extended attribute that `get` hands over, as
// attribute_names does; nothing when the file has no such attribute.
template <typename Get>
static std::optional<std::string> attribute_value(Get get) {
  ssize_t size = get(nullptr, 0);
  if (size < 0) {
    return std::nullopt;
  }
  std::string value(static_cast<std::size_t>(size), '\0');
  size = size > 0 ? get(&value[0], value.size()) : 0;
  if (size < 0) {
    return std::nullopt;
  }
  value.resize(static_cast<std::size_t>(size));
  return value;
}
#endif

// Tells whether the earlier file at `path` carries extended attributes
// (ACLs, security labels) that the new file open as `descriptor` doesn't
// carry alike: a rename would drop them. A new file that got the same ones
// at its creation, as a file of the folder's own security label does, loses
// nothing.
static bool loses_extended_attributes(const std::string &path, int descriptor) {
#ifdef __linux__
  const char *name = path.c_str();
  std::vector<char> earlier =
      attribute_names([&](char *list, std::size_t size) {
        return listxattr(name, list, size);
      });
  if (earlier.empty()) {
    return false;
  }
  std::vector<char> created =
      attribute_names([&](char *list, std::size_t size) {
        return flistxattr(descriptor, list, size);
      });
  if (created.size() != earlier.size()) {
    return true;
  }
  for (std::size_t at = 0; at < earlier.size();
       at += std::strlen(&earlier[at]) + 1) {
    const char *attribute = &earlier[at];
    std::optional<std::string> value =
        attribute_value([&](void *bytes, std::size_t size) {
          return getxattr(name, attribute, bytes, size);
        });
    std::optional<std::string> new_value =
        attribute_value([&](void *bytes, std::size_t size) {
          return fgetxattr(descriptor, attribute, bytes, size);
        });
    if (!value || value != new_value) {
      return true;
    }
  }
  return false;
#else
  (void)path;
  (void)descriptor;
  return false;
#endif
}

// Opens the unfinished file for an output that replaces the existing
// regular file `final_path`; where its folder takes no new file, the file
// itself, emptied.
static std::FILE *open_replacing_output(const std::string &final_path,
                                        const struct stat &status,
                                        Replacement &replacement) {
  std::FILE *file = create_unfinished_file(folder_of(final_path), 0,
                                           replacement.unfinished_path);
  if (!file) {
    return std::fopen(final_path.c_str(), "wb");
  }
  replacement.final_path = final_path;
  replacement.earlier = true;
  replacement.mode = status.st_mode & 07777;
  // A user may give a file only to themselves and to their own groups: an
  // output that can't have both the earlier owner and group is copied over
  // the earlier file.
  bool owner_kept = fchown(fileno(file), status.st_uid, status.st_gid) == 0;
  replacement.copied_over = !owner_kept;
  return file;
}

std::FILE *open_replacement(const std::string &path, Replacement &replacement) {
  std::string final_path = linked_file(path);
  struct stat status;
  if (stat(final_path.c_str(), &status) != 0) {
    // Only a file that isn't there yet is made; a path that can't be looked
    // at can't be written either.
    if (errno != ENOENT) {
      return nullptr;
    }
    replacement.mode = new_file_mode();
    return open_new_output(final_path, replacement);
  }
  if (!S_ISREG(status.st_mode)) {
    return std::fopen(path.c_str(), "wb");
  }
  if (!may_be_written(final_path)) {
    return nullptr;
  }
  return open_replacing_output(final_path, status, replacement);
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

bool complete_replacement(std::FILE *file, Replacement &replacement) {
  if (replacement.copied_over) {
    return true;
  }
  // Created readable by its owner alone, the output gets its bits only now.
  // Where they can't be set, or where the earlier file carries attributes
  // that the output, with its bits, doesn't carry alike (an ACL's mask goes
  // with the bits), the output is copied over the earlier file instead.
  bool bits_set =
      fchmod(fileno(file), static_cast<mode_t>(replacement.mode)) == 0;
  if (replacement.earlier &&
      (!bits_set ||
       loses_extended_attributes(replacement.final_path, fileno(file)))) {
    replacement.copied_over = true;
    return true;
  }
  return sync_file(file);
}

// A rename that the system refuses although the folder took the new file: a
// sticky folder, a file that is a mount point, another file system.
static bool is_refused_rename(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV;
}

bool finish_replacement(Replacement &replacement) {
  if (!replacement.copied_over) {
    if (rename_unfinished_file(replacement.unfinished_path,
                               replacement.final_path)) {
      replacement.unfinished_path.clear();
      return true;
    }
    if (!replacement.earlier || !is_refused_rename(errno)) {
      return false;
    }
  }
  return copy_file_over(replacement.unfinished_path, replacement.final_path);
}
#endif
