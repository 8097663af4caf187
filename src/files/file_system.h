// The operating system's side of the tool's files: paths as the system takes
// them, opening, and telling files apart by identity. Each system's part is
// in file_system_posix.cpp or file_system_win32.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Closes a file that is taken down without a close of its own; the result
// of that close is not looked at.
struct CloseFile {
  void operator()(std::FILE *file) const {
    std::fclose(file);
  }
};

// A file that is closed when its owner is taken down.
using OwnedFile = std::unique_ptr<std::FILE, CloseFile>;

#ifdef _WIN32
// The path that the wide file API is given for the UTF-8 `path`: as it is
// while its full form fits the classic limit of MAX_PATH characters, else
// that full, normalised form in its long form (long_path_form). A path
// already in the long form is kept as it is.
std::wstring wide_path(const std::string &path);

// The long form of `full`, an absolute, normalised path: "\\?\" before it,
// or "\\?\UNC\" in place of the "\\" that opens "\\server\share\...".
// A path already in the long or the device form is kept as it is.
std::wstring long_path_form(const std::wstring &full);
#endif

// The folder part of `path`: everything up to its last directory separator,
// or nothing for a file in the current directory. This is the system's
// rule, for the folder where a file lies: on Windows "\" and "/" separate
// folders and "C:tour.gpx" lies in drive C's current folder; on POSIX only
// "/" does. It differs by design from the rule of the tool's own names on
// the command line (path_beside_program, derive_output_path), which takes a
// backslash alone on Windows and also one on POSIX, as its documents say.
std::string folder_of(const std::string &path);

// Opens a stream in the C library's binary `mode` ("rb", "wb" or "w+b") on
// `file`, an open descriptor (POSIX) or handle (Windows), which it takes
// over: the stream closes it, or it is closed at once when no stream can be
// made. Returns the stream, or null.
std::FILE *stream_of_system_file(std::intptr_t file, const char *mode);

// Returns the descriptor (POSIX) or the handle (Windows) of the open `file`.
std::intptr_t system_file_of(std::FILE *file);

// Opens the file at `path` in the C library's binary `mode` ("rb" or "wb").
// Windows lets other programs read it meanwhile, but neither write, replace
// nor remove it, under any name. Returns null when it can't be opened.
std::FILE *open_file(const std::string &path, const char *mode);

// Asks the system to start writing what it holds of the file to the disk,
// without waiting for it, so that a sync at the end waits less. Does nothing
// where the system has no such request.
void start_writeback(std::FILE *file);

// Returns the size of `file` when it is a regular file, else 0.
std::size_t regular_file_size(std::FILE *file);

// Returns the descriptor of the open `file`.
int file_descriptor(std::FILE *file);

// Writes the `size` bytes at `bytes` to the open file `descriptor` with
// system calls alone, so that a signal handler may call it. Returns false
// when it did not take them all.
bool write_to_descriptor(int descriptor, const char *bytes, std::size_t size);

// Sets the position of `file`, a regular file, to `offset` bytes from its
// start. Returns false when that fails.
bool seek_file(std::FILE *file, std::size_t offset);

// A file's identity: the volume it lies on and its number there.
struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

// Returns the identity of the open `file`, a descriptor (POSIX) or handle
// (Windows); not known when the system doesn't tell it.
FileIdentity identity_of_system_file(std::intptr_t file);

// Tells whether both identities are known and the same.
bool is_same_identity(const FileIdentity &a, const FileIdentity &b);

// Returns the identity of the file at `path`; not known when it names none.
FileIdentity identity_of_path(const std::string &path);

// Returns the path of the running program's file; empty when the system
// doesn't tell it.
std::string running_program_path();
