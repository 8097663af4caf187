// A complete output's bytes copied over the earlier file, on POSIX: through
// the descriptors of both files, inside the kernel where it can.
#include "files/file_copy.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Bytes copied or written at once where the kernel doesn't copy.
static constexpr std::size_t COPY_BLOCK = 1024 * 1024;

// Writes the `size` bytes at `bytes` to `file` from `offset` on. Returns
// false when it did not take them all.
static bool write_at(int file, const char *bytes, std::size_t size,
                     off_t offset) {
  while (size > 0) {
    ssize_t written = pwrite(file, bytes, size, offset);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Writes zeros into `file` from `from` up to `to`.
static bool write_zeros(int file, std::size_t from, std::size_t to) {
  std::vector<char> zeros(to - from < COPY_BLOCK ? to - from : COPY_BLOCK);
  for (std::size_t at = from; at < to; at += zeros.size()) {
    std::size_t part = to - at < zeros.size() ? to - at : zeros.size();
    if (!write_at(file, zeros.data(), part, static_cast<off_t>(at))) {
      return false;
    }
  }
  return true;
}

bool reserve_file_space(std::intptr_t file, std::size_t old_size,
                        std::size_t size) {
  int descriptor = static_cast<int>(file);
  if (size == 0) {
    return true;
  }
  // The whole length is reserved, holes in the earlier bytes too; a length
  // the file has already costs nothing. The file keeps its length, so that
  // it holds its earlier bytes alone until the copy writes the new ones.
  int result;
  do {
    result =
        fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    return true;
  }
  bool unsupported = errno == EOPNOTSUPP || errno == ENOSYS;
  // Without an allocation call, zeros past the end take the room; the bytes
  // before it are not touched.
  if (unsupported &&
      (size <= old_size || write_zeros(descriptor, old_size, size))) {
    return true;
  }
  int cut = ftruncate(descriptor, static_cast<off_t>(old_size));
  (void)cut;
  return false;
}

// Copies from `done` on with reads and writes.
static bool copy_by_blocks(int from, int to, std::size_t done,
                           std::size_t size) {
  std::vector<char> block(COPY_BLOCK);
  while (done < size) {
    std::size_t wanted = size - done < COPY_BLOCK ? size - done : COPY_BLOCK;
    ssize_t got = pread(from, block.data(), wanted, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0 || !write_at(to, block.data(), static_cast<std::size_t>(got),
                              static_cast<off_t>(done))) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Copies inside the kernel, where it copies between the two files; returns
// how far it got, so that reads and writes go on from there.
static std::size_t copy_in_kernel(int from, int to, std::size_t size) {
  std::size_t done = 0;
  off_t in = 0;
  off_t out = 0;
  while (done < size) {
    ssize_t copied = copy_file_range(from, &in, to, &out, size - done, 0);
    if (copied < 0 && errno == EINTR) {
      continue;
    }
    if (copied <= 0) {
      break;
    }
    done += static_cast<std::size_t>(copied);
  }
  return done;
}

bool copy_file_over(std::intptr_t from, std::intptr_t to, std::size_t size) {
  int source = static_cast<int>(from);
  int target = static_cast<int>(to);
  std::size_t done = copy_in_kernel(source, target, size);
  return copy_by_blocks(source, target, done, size) &&
         ftruncate(target, static_cast<off_t>(size)) == 0 && fsync(target) == 0;
}
