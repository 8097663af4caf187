// The unfinished file that a replacement is written to until it is complete:
// the one place that makes and removes it, also when the run is interrupted.
#pragma once
#include <cstdio>
#include <string>

// Unfinished files that may exist at once: a run makes one.
constexpr int UNFINISHED_FILES = 4;

// Creates a new unfinished file in `folder` (a path that ends in a directory
// separator, or empty for the current directory), with a name that shows
// that the file is not done and keeps it apart from another run's. It is
// readable and writable by its owner alone (POSIX), may be deleted while it
// is open (Windows), and has the file attributes `attributes` (Windows:
// hidden, system; 0 for none). From here on an interruption of the run
// removes it: SIGINT, SIGTERM and SIGHUP on POSIX, the console's Ctrl+C,
// Ctrl+Break, close, logoff and shutdown on Windows; the run then ends as
// that signal or event ends it. Returns its stream, open for writing, and
// sets `name`; null when the folder takes no new file, or when
// UNFINISHED_FILES exist already.
std::FILE *create_unfinished_file(const std::string &folder,
                                  unsigned long attributes, std::string &name);

// Renames the unfinished file `name` to `final_path`, replacing a file
// there. Returns false, and leaves it, when that fails; errno (POSIX) or
// GetLastError (Windows) tells why.
bool rename_unfinished_file(const std::string &name,
                            const std::string &final_path);

#ifdef _WIN32
// Replaces the existing file `final_path` by the unfinished file `name`
// with the system's replace-file call, which keeps the earlier file's ACL
// and streams. Both paths must be full. Returns false when that fails;
// GetLastError tells why.
bool replace_by_unfinished_file(const std::string &name,
                                const std::string &final_path);
#endif

// Removes the unfinished file `name`, if this run made it and it is there.
void remove_unfinished_file(const std::string &name);

// Removes every unfinished file of the run with system calls alone, so that
// a handler of a signal that ends the run may call it.
void remove_unfinished_files_now();
