// The operating system's side of the tool's files: paths as the system takes
// them, opening, and telling files apart by identity.
#include "text/file_system.h"

#include "text/utf8.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// ---- Paths ----

#ifdef _WIN32
std::wstring wide_from_utf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    std::size_t length = decode_utf8(text, i, code);
    if (length == 0) {
      wide += L'\xFFFD';
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned code = text[i];
    unsigned next = i + 1 < text.size() ? text[i + 1] : 0;
    // A high surrogate with a low one after it is one character; any other
    // surrogate stands for itself.
    if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      bytes += static_cast<char>(code);
      continue;
    }
    int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned LEAD[] = {0, 0xC0, 0xE0, 0xF0};
    bytes +=
        static_cast<char>(LEAD[continuations] | code >> (6 * continuations));
    for (int k = continuations - 1; k >= 0; --k) {
      bytes += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
  }
  return bytes;
}

std::wstring long_path_form(const std::wstring &full) {
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    return full;
  }
  if (full.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

std::wstring wide_path(const std::string &path) {
  std::wstring wide = wide_from_utf8(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0) {
    return wide;
  }
  // The system makes a relative path full before it applies the limit.
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    return wide;
  }
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  full.resize(length);
  if (length < MAX_PATH) {
    return wide;
  }
  return long_path_form(full);
}
#endif

std::string folder_of(const std::string &path) {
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

#ifdef _WIN32
std::FILE *stream_of_system_file(std::intptr_t file, const char *mode) {
  int access = mode[0] == 'r'   ? _O_RDONLY
               : mode[1] == '+' ? _O_RDWR
                                : _O_WRONLY;
  int descriptor = _open_osfhandle(file, access | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(reinterpret_cast<HANDLE>(file));
    return nullptr;
  }
  std::FILE *stream = _fdopen(descriptor, mode);
  if (!stream) {
    _close(descriptor);
  }
  return stream;
}

std::intptr_t system_file_of(std::FILE *file) {
  return _get_osfhandle(_fileno(file));
}

std::FILE *open_file(const std::string &path, const char *mode) {
  bool reading = mode[0] == 'r';
  HANDLE file = CreateFileW(
      wide_path(path).c_str(), reading ? GENERIC_READ : GENERIC_WRITE,
      FILE_SHARE_READ, nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS,
      reading ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return stream_of_system_file(reinterpret_cast<std::intptr_t>(file), mode);
}

void start_writeback(std::FILE *) {}
#else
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
#ifdef __linux__
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}
#endif

std::size_t regular_file_size(std::FILE *file) {
#ifdef _WIN32
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 ||
      (status.st_mode & _S_IFMT) != _S_IFREG) {
    return 0;
  }
#else
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
#endif
  return static_cast<std::size_t>(status.st_size);
}

int file_descriptor(std::FILE *file) {
#ifdef _WIN32
  return _fileno(file);
#else
  return fileno(file);
#endif
}

bool write_to_descriptor(int descriptor, const char *bytes, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    unsigned part = size < (1u << 30) ? static_cast<unsigned>(size) : 1u << 30;
    int written = _write(descriptor, bytes, part);
#else
    ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
#endif
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool seek_file(std::FILE *file, std::size_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// ---- File identity ----

// Room for a path the system gives back.
static constexpr std::size_t PATH_BYTES = 4096;

bool is_same_identity(const FileIdentity &a, const FileIdentity &b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

#ifdef _WIN32
static FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  FileIdentity identity;
  if (!GetFileInformationByHandle(handle, &information)) {
    return identity;
  }
  identity.known = true;
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = std::uint64_t{information.nFileIndexHigh} << 32 |
                   information.nFileIndexLow;
  return identity;
}

FileIdentity identity_of_system_file(std::intptr_t file) {
  return identity_of_handle(reinterpret_cast<HANDLE>(file));
}

static FileIdentity identity_of_path(const std::string &path) {
  HANDLE named =
      CreateFileW(wide_path(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return FileIdentity();
  }
  FileIdentity identity = identity_of_handle(named);
  CloseHandle(named);
  return identity;
}
#else
static FileIdentity identity_of_status(int result, const struct stat &status) {
  FileIdentity identity;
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

static FileIdentity identity_of_path(const std::string &path) {
  struct stat status;
  return identity_of_status(stat(path.c_str(), &status), status);
}
#endif

bool is_same_file(std::FILE *file, const std::string &path) {
  return file && is_same_identity(identity_of_system_file(system_file_of(file)),
                                  identity_of_path(path));
}

bool is_same_file(const std::string &path, const std::string &other_path) {
  return is_same_identity(identity_of_path(path), identity_of_path(other_path));
}

// The path of the running program's file; empty when it can't be told.
#ifdef _WIN32
static std::string running_program_path() {
  std::wstring name(32768, L'\0');
  DWORD length =
      GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) {
    return std::string();
  }
  return utf8_from_wide(std::wstring_view(name.data(), length));
}
#else
static std::string running_program_path() {
  std::vector<char> name(PATH_BYTES);
  ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) {
    return std::string();
  }
  return std::string(name.data(), static_cast<std::size_t>(length));
}
#endif

bool is_running_program(const std::string &path) {
  std::string program = running_program_path();
  return !program.empty() && is_same_file(path, program);
}
