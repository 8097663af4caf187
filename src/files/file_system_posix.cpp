// The operating system's side of the tool's files on POSIX: the C library's
// streams over descriptors, and files known by their device and inode.
#include "files/file_system.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Room for a path the system gives back.
static constexpr std::size_t PATH_BYTES = 4096;

// Keeps the trailing slash, so that the folder followed by the name gives the path again:
// "a/b.gpx" gives "a/", "/b.gpx" gives "/", and a bare "b.gpx" gives an empty string.
std::string folder_of(const std::string &path) {
  std::string::size_type separator = path.rfind('/');
  return separator == std::string::npos ? std::string()
                                        : path.substr(0, separator + 1);
}

// Takes over the descriptor whatever happens: closing the stream closes it, and on failure it is
// closed here, so a caller must not close it again.
std::FILE *stream_of_system_file(std::intptr_t file, const char *mode) {
  int descriptor = static_cast<int>(file);
  std::FILE *stream = fdopen(descriptor, mode);
  if (!stream) {
    close(descriptor);
  }
  return stream;
}

std::intptr_t system_file_of(std::FILE *file) {
  return fileno(file);
}

std::FILE *open_file(const std::string &path, const char *mode) {
  return std::fopen(path.c_str(), mode);
}

void start_writeback(std::FILE *file) {
  // An offset and length of 0 cover the whole file. This only starts writing out pages the system
  // already holds: it doesn't wait, nor flush the stream's own buffer.
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::size_t regular_file_size(std::FILE *file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
  return static_cast<std::size_t>(status.st_size);
}

int file_descriptor(std::FILE *file) {
  return fileno(file);
}

bool write_to_descriptor(int descriptor, const char *bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(descriptor, bytes, size);
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool seek_file(std::FILE *file, std::size_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

static FileIdentity identity_of_status(int result, const struct stat &status) {
  FileIdentity identity;
  // A failed call leaves `status` unfilled, so it isn't read and the identity stays not known.
  if (result != 0) {
    return identity;
  }
  identity.known = true;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.index = static_cast<std::uint64_t>(status.st_ino);
  return identity;
}

FileIdentity identity_of_system_file(std::intptr_t file) {
  struct stat status;
  return identity_of_status(fstat(static_cast<int>(file), &status), status);
}

FileIdentity identity_of_path(const std::string &path) {
  struct stat status;
  // stat follows links, so a link and its target get the same identity.
  return identity_of_status(stat(path.c_str(), &status), status);
}

std::string running_program_path() {
  std::vector<char> name(PATH_BYTES);
  ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
  // readlink cuts a long name silently and adds no NUL; a length of all 4096 bytes may be a cut
  // name and counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) {
    return std::string();
  }
  return std::string(name.data(), static_cast<std::size_t>(length));
}
