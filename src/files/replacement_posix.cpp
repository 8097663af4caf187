// The replacement on POSIX: the output's path opened once by the system,
// and from then on the earlier file, the unfinished file and their folder
// used through their descriptors.
#include "files/replacement.h"

#include "files/file_copy.h"
#include "files/file_system.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The permission bits that a new file gets from the creation mask.
static unsigned new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}

// The path by which the system knows the open file `descriptor`, its links
// resolved; empty when it can't tell.
static std::string path_of_descriptor(int descriptor, const std::string &path) {
  std::vector<char> name(4096);
  std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  ssize_t length = readlink(link.c_str(), name.data(), name.size());
  if (length > 0 && static_cast<std::size_t>(length) < name.size()) {
    return std::string(name.data(), static_cast<std::size_t>(length));
  }
  // Where no /proc tells the open file's name, the path's links are
  // resolved by name; the file found is checked against the open one all
  // the same.
  char *resolved = realpath(path.c_str(), nullptr);
  std::string found = resolved ? resolved : "";
  std::free(resolved);
  return found;
}

// Finds the folder and the name of the file that the system opened as
// `descriptor` for `path`: the path's own where its last name is no link,
// else where the system's links led. Returns false when no name in that
// folder leads to the open file any more.
static bool locate(const std::string &path, int descriptor,
                   const struct stat &status, Folder &folder,
                   std::string &name) {
  std::string located = path;
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || S_ISLNK(link.st_mode)) {
    located = path_of_descriptor(descriptor, path);
  }
  if (located.empty() || !open_folder(folder_of(located), folder)) {
    return false;
  }
  name = located.substr(folder.path.size());
  struct stat named;
  if (name.empty() ||
      fstatat(folder.descriptor, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
    close_folder(folder);
    return false;
  }
  return true;
}

// Returns the names of the extended attributes of the open file
// `descriptor`, each ended by a NUL, as the system hands them over; empty
// when there are none, or when they can't be told.
static std::vector<char> attribute_names(int descriptor) {
  ssize_t size = flistxattr(descriptor, nullptr, 0);
  if (size <= 0) {
    return std::vector<char>();
  }
  std::vector<char> names(static_cast<std::size_t>(size));
  size = flistxattr(descriptor, names.data(), names.size());
  names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return names;
}

// Returns the value of the extended attribute `name` of `descriptor`, or
// false in `found` when it has none.
static std::string attribute_value(int descriptor, const char *name,
                                   bool &found) {
  ssize_t size = fgetxattr(descriptor, name, nullptr, 0);
  std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) {
    size = fgetxattr(descriptor, name, &value[0], value.size());
  }
  found = size >= 0;
  value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return value;
}

// Tells whether the earlier file `earlier` carries extended attributes
// (ACLs, security labels) that the new file `created`, with the earlier
// bits, doesn't carry alike: a rename would drop them. A new file that got
// the same ones at its creation, as a file of the folder's own ACL or
// security label does, loses nothing.
static bool loses_extended_attributes(int earlier, int created) {
  std::vector<char> names = attribute_names(earlier);
  if (names.empty()) {
    return false;
  }
  if (attribute_names(created).size() != names.size()) {
    return true;
  }
  for (std::size_t at = 0; at < names.size();
       at += std::strlen(&names[at]) + 1) {
    bool found = false;
    bool new_found = false;
    std::string value = attribute_value(earlier, &names[at], found);
    std::string new_value = attribute_value(created, &names[at], new_found);
    if (!found || !new_found || value != new_value) {
      return true;
    }
  }
  return false;
}

// Tells whether the open file `descriptor` is a mount point, a file mounted
// over another, which no rename replaces.
static bool is_mount_point(int descriptor) {
  struct statx status;
  return statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) ==
             0 &&
         (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Tells whether the system lets no rename replace the earlier file: its
// folder is sticky, and neither the folder nor the file is the running
// user's, who is not root.
static bool is_kept_by_sticky_folder(const Folder &folder,
                                     const struct stat &earlier) {
  struct stat status;
  uid_t user = geteuid();
  return user != 0 && earlier.st_uid != user &&
         fstat(folder.descriptor, &status) == 0 &&
         (status.st_mode & S_ISVTX) != 0 && status.st_uid != user;
}

// Decides how the complete output takes the earlier file's place: by a
// rename of the unfinished file `created`, which gets the earlier owner and
// group here, unless that would leave a file that the system keeps
// otherwise, or the system would refuse it. Then the output is copied over
// the earlier file, which stays the same file, when:
// - the new file can't have the earlier owner and group: a user may give a
//   file only to themselves and to their own groups;
// - the new file can't have the earlier bits;
// - the earlier file carries extended attributes (an ACL, whose mask goes
//   with the bits, or a security label) that the new file with the earlier
//   bits doesn't carry alike;
// - the earlier file is a mount point;
// - the folder is sticky and neither it nor the file is the running user's.
// A rename that the system still refuses at the end is followed by the copy
// as well (put_output_in_place).
static OutputWay way_over_earlier(int earlier, const struct stat &status,
                                  int created, const Folder &folder,
                                  unsigned mode) {
  bool owner_kept = fchown(created, status.st_uid, status.st_gid) == 0;
  bool bits_kept = fchmod(created, static_cast<mode_t>(mode)) == 0;
  bool attributes_kept =
      bits_kept && !loses_extended_attributes(earlier, created);
  // Readable by its owner alone until it is complete.
  bool private_again = fchmod(created, 0600) == 0;
  if (!owner_kept || !attributes_kept || !private_again ||
      is_mount_point(earlier) || is_kept_by_sticky_folder(folder, status)) {
    return OutputWay::COPY;
  }
  return OutputWay::RENAME;
}

// Opens the unfinished file for an output that replaces the earlier file,
// open as `earlier`. Where its folder takes no new file, the earlier file
// itself is written, emptied now.
static std::FILE *open_over_earlier(const std::string &path, int earlier,
                                    const struct stat &status,
                                    Replacement &replacement) {
  Folder folder;
  std::string name;
  if (!locate(path, earlier, status, folder, name)) {
    close(earlier);
    return nullptr;
  }
  CreationFailure failure;
  std::FILE *file =
      create_unfinished_file(folder, 0, replacement.file, failure);
  if (!file) {
    close_folder(folder);
    if (failure == CreationFailure::REFUSED && ftruncate(earlier, 0) == 0) {
      return stream_of_system_file(earlier, "wb");
    }
    close(earlier);
    return nullptr;
  }
  replacement.folder = folder;
  replacement.final_name = name;
  replacement.earlier = earlier;
  replacement.earlier_identity = identity_of_system_file(earlier);
  replacement.mode = status.st_mode & 07777;
  replacement.way =
      way_over_earlier(earlier, status, fileno(file), folder, replacement.mode);
  return file;
}

// Opens the file where the link `path`, which leads nowhere, points: the
// system follows the link as an opening for writing does, and makes the
// file where its rules allow. The file is the run's own until the output is
// complete.
static std::FILE *open_through_link(const std::string &path,
                                    Replacement &replacement) {
  int made =
      open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat status;
  if (made < 0) {
    return nullptr;
  }
  if (fstat(made, &status) != 0) {
    close(made);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    return stream_of_system_file(made, "wb");
  }
  // Another program made a file there meanwhile: it is an earlier file.
  if (status.st_size != 0) {
    return open_over_earlier(path, made, status, replacement);
  }
  Folder folder;
  std::string name;
  if (!locate(path, made, status, folder, name)) {
    close(made);
    return nullptr;
  }
  if (!count_made_file(folder, name, made, replacement.file)) {
    close_folder(folder);
    close(made);
    return nullptr;
  }
  replacement.way = OutputWay::MADE;
  replacement.folder = folder;
  replacement.final_name = name;
  return stream_of_system_file(made, "wb");
}

// Opens the unfinished file for an output at `path`, where no file is: one
// is made by the rename, in the folder that `path` names.
static std::FILE *open_new_output(const std::string &path,
                                  Replacement &replacement) {
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    return open_through_link(path, replacement);
  }
  Folder folder;
  if (!open_folder(folder_of(path), folder)) {
    return nullptr;
  }
  CreationFailure failure;
  std::FILE *file =
      create_unfinished_file(folder, 0, replacement.file, failure);
  if (!file) {
    close_folder(folder);
    return nullptr;
  }
  replacement.way = OutputWay::RENAME;
  replacement.folder = folder;
  replacement.final_name = path.substr(folder.path.size());
  replacement.mode = new_file_mode();
  return file;
}

std::FILE *open_replacement(const std::string &path, Replacement &replacement) {
  replacement = Replacement();
  int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno == ENOENT ? open_new_output(path, replacement) : nullptr;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    close(descriptor);
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    return stream_of_system_file(descriptor, "wb");
  }
  return open_over_earlier(path, descriptor, status, replacement);
}

// Closes the earlier file and the folder, and empties the replacement.
static void end_replacement(Replacement &replacement) {
  if (replacement.earlier >= 0) {
    close(replacement.earlier);
  }
  close_folder(replacement.folder);
  replacement = Replacement();
}

// Copies the complete unfinished file `unfinished` over the earlier file.
// First the unfinished file is written through to the disk, readable as the
// earlier file is (its bits, and its group where the system lets the run
// give it). From then until the earlier file holds the output, on the disk,
// and the unfinished file is gone, interruptions are held back, so that one
// of them leaves one complete version: the room for all of the output is
// reserved in the earlier file, which stays as it was where there is none,
// and the output is copied over it. A copy that fails keeps the unfinished
// file.
static OutputEnd copy_into_place(int unfinished, Replacement &replacement,
                                 std::string &kept) {
  int earlier = replacement.earlier;
  struct stat earlier_status;
  struct stat status;
  if (fstat(earlier, &earlier_status) != 0) {
    return OutputEnd::NOT_WRITTEN;
  }
  int group_given =
      fchown(unfinished, static_cast<uid_t>(-1), earlier_status.st_gid);
  (void)group_given;
  // Only the permission bits: a copy of the run's own never gets the
  // earlier file's set-user-ID or set-group-ID bit.
  if (fchmod(unfinished, static_cast<mode_t>(replacement.mode & 0777)) != 0 ||
      fsync(unfinished) != 0 || fstat(unfinished, &status) != 0) {
    return OutputEnd::NOT_WRITTEN;
  }
  std::size_t size = static_cast<std::size_t>(status.st_size);
  hold_interruptions();
  bool reserved = reserve_file_space(
      earlier, static_cast<std::size_t>(earlier_status.st_size), size);
  bool copied = reserved && copy_file_over(unfinished, earlier, size);
  if (copied) {
    remove_run_file(replacement.file);
  } else if (reserved) {
    kept = replacement.folder.path + replacement.file.name;
    keep_run_file(replacement.file);
  }
  release_interruptions();
  return copied ? OutputEnd::IN_PLACE : OutputEnd::NOT_WRITTEN;
}

// A rename that the system refuses although the folder took the new file: a
// sticky folder, a file that is a mount point, another file system.
static bool is_refused_rename(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV;
}

// Gives the complete unfinished file `unfinished` the output's bits, writes
// it through to the disk and renames it to the output's name; where the
// system refuses that rename of an output over an earlier file, copies it
// over the earlier file.
static OutputEnd rename_into_place(int unfinished, Replacement &replacement,
                                   std::string &kept) {
  if (fchmod(unfinished, static_cast<mode_t>(replacement.mode)) != 0 ||
      fsync(unfinished) != 0) {
    return OutputEnd::NOT_WRITTEN;
  }
  if (rename_run_file(replacement.folder, replacement.file,
                      replacement.final_name)) {
    return OutputEnd::IN_PLACE;
  }
  if (replacement.earlier < 0 || !is_refused_rename(errno)) {
    return OutputEnd::NOT_CLOSED;
  }
  return copy_into_place(unfinished, replacement, kept);
}

OutputEnd put_output_in_place(std::FILE *file, Replacement &replacement,
                              std::string &kept) {
  int descriptor = fileno(file);
  OutputEnd end = OutputEnd::IN_PLACE;
  if (replacement.way == OutputWay::RENAME) {
    end = rename_into_place(descriptor, replacement, kept);
  } else if (replacement.way == OutputWay::COPY) {
    end = copy_into_place(descriptor, replacement, kept);
  }
  if (std::fclose(file) != 0 && end == OutputEnd::IN_PLACE) {
    end = OutputEnd::NOT_CLOSED;
  }
  if (end == OutputEnd::IN_PLACE) {
    keep_run_file(replacement.file);
  } else {
    remove_run_file(replacement.file);
  }
  end_replacement(replacement);
  return end;
}

void give_up_output(std::FILE *file, Replacement &replacement) {
  remove_run_file(replacement.file);
  if (file) {
    std::fclose(file);
  }
  end_replacement(replacement);
}
