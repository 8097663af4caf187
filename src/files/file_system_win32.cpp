// The operating system's side of the tool's files on Windows: the wide file
// API with long paths, the C library's streams over handles, and files known
// by their volume and file index.
#include "files/file_system.h"

#include "characters/utf16.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// Carries UTF-8 paths and C streams over to the wide file API. The functions that open a file by
// name pass its path through wide_path, which resorts to long_path_form only when the full path is
// too long for the classic limit. open_file then hands its handle to stream_of_system_file, which
// owns it from there on. Open files and named ones are both identified through identity_of_handle,
// so that their identities can be compared.
std::wstring long_path_form(const std::wstring &full) {
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
    return full;
  }
  // A network path swaps its two leading backslashes for the prefix: "\\server\share" becomes
  // "\\?\UNC\server\share".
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
  // With no buffer, the call returns the size needed, counting the closing NUL; the second call
  // below returns the length without it, which is what resize and the limit test need.
  if (length == 0) {
    return wide;
  }
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
  full.resize(length);
  // MAX_PATH is 260 with the NUL, so a full path of 259 characters still passes as the caller gave
  // it, and one of 260 gets the long form. The prefix turns off the system's own normalising,
  // which is why the full path is used there and not `wide`.
  if (length < MAX_PATH) {
    return wide;
  }
  return long_path_form(full);
}
std::string folder_of(const std::string &path) {
  std::string::size_type separator = path.find_last_of("\\/");
  // "C:tour.gpx" lies in the current directory of drive C:.
  if (separator == std::string::npos && path.size() > 1 && path[1] == ':') {
    // Cuts after the colon, giving "C:"; an empty folder would mean the current drive's directory
    // instead.
    separator = 1;
  }
  return separator == std::string::npos ? std::string()
                                        : path.substr(0, separator + 1);
}

std::FILE *stream_of_system_file(std::intptr_t file, const char *mode) {
  int access = mode[0] == 'r'   ? _O_RDONLY
               : mode[1] == '+' ? _O_RDWR
                                : _O_WRONLY;
  int descriptor = _open_osfhandle(file, access | _O_BINARY);
  if (descriptor < 0) {
    // No descriptor owns the handle yet, so it is closed directly. Once _open_osfhandle has
    // succeeded, closing the descriptor closes the handle too, and CloseHandle must not be called
    // on it.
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
  // Other programs may read the file while it is open here, but not open it for writing. A file
  // opened for writing is created, or emptied if it exists.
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
std::size_t regular_file_size(std::FILE *file) {
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 ||
      (status.st_mode & _S_IFMT) != _S_IFREG) {
    return 0;
  }
  return static_cast<std::size_t>(status.st_size);
}

int file_descriptor(std::FILE *file) {
  return _fileno(file);
}

bool write_to_descriptor(int descriptor, const char *bytes, std::size_t size) {
  while (size > 0) {
    // _write returns its count as an int, so a call gets at most 1 GiB; an output of 2.5 GiB takes
    // at least three calls.
    unsigned part = size < (1u << 30) ? static_cast<unsigned>(size) : 1u << 30;
    int written = _write(descriptor, bytes, part);
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool seek_file(std::FILE *file, std::size_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

static FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  FileIdentity identity;
  if (!GetFileInformationByHandle(handle, &information)) {
    return identity;
  }
  identity.known = true;
  identity.volume = information.dwVolumeSerialNumber;
  // Joins the two 32-bit halves: high 1 and low 2 give 0x100000002. The widening comes before the
  // shift, which would otherwise push the high half out.
  identity.index = std::uint64_t{information.nFileIndexHigh} << 32 |
                   information.nFileIndexLow;
  return identity;
}

FileIdentity identity_of_system_file(std::intptr_t file) {
  return identity_of_handle(reinterpret_cast<HANDLE>(file));
}

FileIdentity identity_of_path(const std::string &path) {
  // Asks for no access to the contents and shares everything, so that files open elsewhere can
  // still be identified. The backup flag is needed to open a folder.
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
std::string running_program_path() {
  std::wstring name(32768, L'\0');
  DWORD length =
      GetModuleFileNameW(nullptr, &name[0], static_cast<DWORD>(name.size()));
  // A name that doesn't fit is cut and the buffer's size returned, so that length counts as
  // failure.
  if (length == 0 || length >= name.size()) {
    return std::string();
  }
  return utf8_from_wide(std::wstring_view(name.data(), length));
}
