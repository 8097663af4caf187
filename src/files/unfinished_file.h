// The files that a run makes for its output and removes unless the output is
// complete, also when the run is interrupted: the unfinished file that a
// replacement is written to, and a file made through a link that led
// nowhere. The one place that makes and removes them, and that holds the
// interruptions back while an output is put in its place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Files of the run that may exist at once: a run makes one.
constexpr int RUN_FILES = 4;

// The folder that a run's file lies in: its path, as reports name the files
// in it (empty for the current directory, else ending in a separator), and
// on POSIX its open descriptor, through which they are made, renamed and
// removed, so that no later change of a name on the way leads elsewhere.
struct Folder {
  std::string path;
  int descriptor = -1;
};

// Opens the folder `path` (as Folder has it). Returns false when it can't
// be opened.
bool open_folder(const std::string &path, Folder &folder);

// Closes the folder's descriptor, if one is open.
void close_folder(Folder &folder);

// A file that the run made and removes unless it is kept: its name in its
// folder, and its place among the run's files (-1 when it has none).
struct RunFile {
  std::string name;
  int place = -1;
};

// Why no unfinished file was made: the folder takes no new file (no
// permission, a read-only file system), or anything else (no space, no
// inode, a quota, too many open files, a name too long).
enum class CreationFailure { NONE, REFUSED, FAILED };

// Creates a new unfinished file in `folder`, named "tarnwick-" and sixteen
// hexadecimal digits from the system's random source, then ".unfinished":
// no other run can foretell it, and a person knows a file left after a kill
// by it. It is made exclusively, never through a link, readable and
// writable by its owner alone (POSIX), may be deleted and renamed while it
// is open (Windows), and has the file attributes `attributes` (Windows:
// hidden, system; 0 for none). From here on an interruption of the run
// removes it. Returns its stream, open for reading and writing, and sets
// `file`; null, with `failure` set, when no file was made.
std::FILE *create_unfinished_file(const Folder &folder,
                                  unsigned long attributes, RunFile &file,
                                  CreationFailure &failure);

// Counts the file `name` in `folder`, just made by the run and open as
// `descriptor` (a descriptor, or a handle on Windows), among the run's
// files, so that it is removed unless it is kept. Returns false when
// RUN_FILES are counted already.
bool count_made_file(const Folder &folder, const std::string &name,
                     std::intptr_t descriptor, RunFile &file);

// Renames the run's file `file` in `folder` to `final_name` there,
// replacing a file of that name, and keeps it. Returns false, and leaves
// it, when that fails; errno (POSIX) or GetLastError (Windows) tells why.
bool rename_run_file(const Folder &folder, RunFile &file,
                     const std::string &final_name);

#ifdef _WIN32
// Replaces the existing file `final_path` by the unfinished file `file`,
// whose full path is `path`, with the system's replace-file call, which
// keeps the earlier file's ACL and streams. Both paths must be full.
// Returns false when that fails; GetLastError tells why.
bool replace_by_run_file(RunFile &file, const std::string &path,
                         const std::string &final_path);
#endif

// Removes the run's file `file`, if it is still the file that the run made.
void remove_run_file(RunFile &file);

// Keeps the run's file `file` as it is: no interruption or failure removes
// it any more.
void keep_run_file(RunFile &file);

// Removes every file of the run with system calls alone, so that a handler
// of a signal that ends the run may call it.
void remove_run_files_now();

// Makes every interruption that would end the process end the run, with the
// run's files removed first: on POSIX each asynchronous signal whose action
// is the system's own (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1
// and the like, SIGABRT, and the real-time ones), which then ends the
// process as it would have; on Windows the console's Ctrl+C, Ctrl+Break,
// close, logoff and shutdown, which end it with the status of a process
// ended by Ctrl+C. A signal that the run was started to ignore, as nohup
// does, stays ignored; SIGPIPE and SIGXFSZ are ignored, so that a write
// that they would end fails instead and is reported.
void end_runs_on_interruptions();

// Holds the interruptions back until release_interruptions: one that comes
// meanwhile takes effect only then. Holds nest.
void hold_interruptions();
void release_interruptions();

// Waits until no interruption is being handled, so that the run, once
// complete, ends with its own status only if none came first (Windows,
// where the console's handler runs on a thread of its own).
void wait_for_interruptions();
