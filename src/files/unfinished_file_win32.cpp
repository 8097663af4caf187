// The files that a run makes for its output, on Windows: known by their full
// paths, and removed also by the console's handler of the events that end a
// run, which runs on a thread of its own.
#include "files/unfinished_file.h"

#include "files/file_system.h"

#include <windows.h>
// After windows.h: the random source of the system's security functions.
#include <ntsecapi.h>

// Tries at a name that no file has. Each name holds 64 random bits, so a
// name is taken only by a file that another run left after a kill or that
// someone put there on purpose; either is tried past with a new name, and
// only so many times.
static constexpr int UNFINISHED_NAME_TRIES = 16;

// Each file of the run is known by its path and its identity in one of
// these places; a free place has no path. The places are changed, and read
// by the console's handler, only while the lock is held.
struct Registered {
  std::wstring path;
  FileIdentity identity;
};
static Registered registered[RUN_FILES];
static SRWLOCK registry_lock = SRWLOCK_INIT;
// How often the run's own thread holds the lock (holds nest).
static int hold_depth = 0;

void hold_interruptions() {
  if (hold_depth++ == 0) {
    AcquireSRWLockExclusive(&registry_lock);
  }
}

void release_interruptions() {
  if (--hold_depth == 0) {
    ReleaseSRWLockExclusive(&registry_lock);
  }
}

void wait_for_interruptions() {
  AcquireSRWLockExclusive(&registry_lock);
  ReleaseSRWLockExclusive(&registry_lock);
}

// Removes the file of a place, if its path still leads to the file that the
// run made, and frees the place. The file goes once the run's handle of it
// is closed, at the latest when the process ends.
static void remove_registered(int place) {
  Registered &entry = registered[place];
  if (entry.path.empty()) {
    return;
  }
  HANDLE file = CreateFileW(
      entry.path.c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (is_same_identity(
            identity_of_system_file(reinterpret_cast<std::intptr_t>(file)),
            entry.identity)) {
      SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                 sizeof disposition);
    }
    CloseHandle(file);
  }
  entry.path.clear();
}

void remove_run_files_now() {
  hold_interruptions();
  for (int place = 0; place < RUN_FILES; ++place) {
    remove_registered(place);
  }
  release_interruptions();
}

// Removes the run's files when the console ends the run, once the run's own
// thread no longer holds the interruptions back, and ends the process as
// Windows ends it on Ctrl+C. The lock stays held, so that the run neither
// makes nor renames a file nor ends with a status of its own meanwhile.
static BOOL WINAPI end_on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
      event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  AcquireSRWLockExclusive(&registry_lock);
  for (int place = 0; place < RUN_FILES; ++place) {
    remove_registered(place);
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void end_runs_on_interruptions() {
  static bool done = false;
  if (!done) {
    SetConsoleCtrlHandler(end_on_console_event, TRUE);
    done = true;
  }
}

bool open_folder(const std::string &path, Folder &folder) {
  folder.path = path;
  return true;
}

void close_folder(Folder &) {}

static int free_place() {
  for (int place = 0; place < RUN_FILES; ++place) {
    if (registered[place].path.empty()) {
      return place;
    }
  }
  return -1;
}

// Fills a free place with the file at `path`, open as `handle`. Returns the
// place, or -1. The interruptions must be held back.
static int register_file(const std::wstring &path, HANDLE handle) {
  int place = free_place();
  if (place >= 0) {
    registered[place].path = path;
    registered[place].identity =
        identity_of_system_file(reinterpret_cast<std::intptr_t>(handle));
  }
  return place;
}

// Fills `name` with a name of an unfinished file that holds 64 bits of the
// system's random source. Returns false when the source gives none.
// The end-to-end cases know unfinished files by the name's form (UNFINISHED
// in tests/e2e/tool_constants.py): those of copy_cases.py, guarded_cases.py
// and output_cases.py that look for files left behind, and those that wait
// for the output with written_to.
static bool random_name(std::string &name) {
  unsigned char bits[8];
  if (!RtlGenRandom(bits, sizeof bits)) {
    return false;
  }
  static const char DIGITS[] = "0123456789abcdef";
  name = "tarnwick-";
  for (unsigned char bits_of_byte : bits) {
    name += DIGITS[bits_of_byte >> 4];
    name += DIGITS[bits_of_byte & 15];
  }
  name += ".unfinished";
  return true;
}

// A folder that takes no new file: no permission, or a medium that takes
// no writing.
static bool is_refusal(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

std::FILE *create_unfinished_file(const Folder &folder,
                                  unsigned long attributes, RunFile &file,
                                  CreationFailure &failure) {
  failure = CreationFailure::FAILED;
  for (int attempt = 0; attempt < UNFINISHED_NAME_TRIES; ++attempt) {
    std::string name;
    if (!random_name(name)) {
      return nullptr;
    }
    std::wstring path = wide_path(folder.path + name);
    hold_interruptions();
    int place = free_place();
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (place >= 0) {
      handle = CreateFileW(
          path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
          attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      place = register_file(path, handle);
    }
    release_interruptions();
    if (handle == INVALID_HANDLE_VALUE) {
      // A taken name was left by another run, or put there: a new random
      // name is tried.
      if (place >= 0 &&
          (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
        continue;
      }
      failure = place >= 0 && is_refusal(error) ? CreationFailure::REFUSED
                                                : CreationFailure::FAILED;
      return nullptr;
    }
    file.name = name;
    file.place = place;
    std::FILE *stream =
        stream_of_system_file(reinterpret_cast<std::intptr_t>(handle), "w+b");
    if (!stream) {
      remove_run_file(file);
      return nullptr;
    }
    failure = CreationFailure::NONE;
    return stream;
  }
  return nullptr;
}

bool count_made_file(const Folder &folder, const std::string &name,
                     std::intptr_t descriptor, RunFile &file) {
  hold_interruptions();
  int place = register_file(wide_path(folder.path + name),
                            reinterpret_cast<HANDLE>(descriptor));
  release_interruptions();
  if (place < 0) {
    return false;
  }
  file.name = name;
  file.place = place;
  return true;
}

// Frees the place of `file` without removing it. The interruptions must be
// held back.
static void forget(RunFile &file) {
  if (file.place >= 0) {
    registered[file.place].path.clear();
  }
  file.place = -1;
}

bool rename_run_file(const Folder &folder, RunFile &file,
                     const std::string &final_name) {
  hold_interruptions();
  bool renamed =
      MoveFileExW(wide_path(folder.path + file.name).c_str(),
                  wide_path(folder.path + final_name).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  DWORD error = GetLastError();
  if (renamed) {
    forget(file);
  }
  release_interruptions();
  SetLastError(error);
  return renamed;
}

bool replace_by_run_file(RunFile &file, const std::string &path,
                         const std::string &final_path) {
  hold_interruptions();
  bool replaced =
      ReplaceFileW(wide_path(final_path).c_str(), wide_path(path).c_str(),
                   nullptr, 0, nullptr, nullptr) != 0;
  DWORD error = GetLastError();
  if (replaced) {
    forget(file);
  }
  release_interruptions();
  SetLastError(error);
  return replaced;
}

void remove_run_file(RunFile &file) {
  hold_interruptions();
  if (file.place >= 0) {
    remove_registered(file.place);
  }
  file.place = -1;
  release_interruptions();
}

void keep_run_file(RunFile &file) {
  hold_interruptions();
  forget(file);
  release_interruptions();
}
