// The unfinished file that a replacement is written to until it is complete:
// the one place that makes and removes it, also when the run is interrupted.
#include "text/unfinished_file.h"

#include "text/file_system.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Attempts at a name of an unfinished file that no other file has.
static constexpr unsigned UNFINISHED_NAMES = 1000;
// Room for the name of an unfinished file: as long a path as the system
// takes.
static constexpr std::size_t NAME_BYTES = 4096;

// The name of an unfinished file in `folder`: it shows that the file is not
// done, and the process number keeps it apart from another run's. The
// end-to-end cases know unfinished files by it (UNFINISHED in
// tests/e2e/e2e_support.py): the killed_while_writing_* cases,
// output_to_a_device, drive_relative_output_on_another_drive,
// unfinished_output_private_while_written and those that wait for the
// output with written_to.
static std::string unfinished_name(const std::string &folder, unsigned n) {
#ifdef _WIN32
  unsigned long process = GetCurrentProcessId();
#else
  unsigned long process = static_cast<unsigned long>(getpid());
#endif
  return folder + "tarnwick-" + std::to_string(process) + "-" +
         std::to_string(n) + ".unfinished";
}

// Each unfinished file of the run is known by its name in one of these
// places; an empty name is a free place. A name is set only once its file
// is made, and cleared when the file is gone or renamed, in both cases while
// the registry is held: the handlers that remove the files are kept out, so
// that they find each name whole and never remove a file that this run
// didn't make.
static char registered[UNFINISHED_FILES][NAME_BYTES];

#ifdef _WIN32
// The console's handler runs on a thread of its own.
static SRWLOCK registry_lock = SRWLOCK_INIT;

static void hold_registry() {
  AcquireSRWLockExclusive(&registry_lock);
}

static void release_registry() {
  ReleaseSRWLockExclusive(&registry_lock);
}
#else
// The signals that end a run and remove its unfinished files, the actions
// they had before, and the signal mask that the registry's hold replaced.
static const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static constexpr int ENDING_SIGNAL_COUNT = 3;
static struct sigaction earlier_actions[ENDING_SIGNAL_COUNT];
static sigset_t mask_before_hold;

static sigset_t ending_signal_set() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : ENDING_SIGNALS) {
    sigaddset(&signals, signal_number);
  }
  return signals;
}

static void hold_registry() {
  sigset_t held = ending_signal_set();
  sigprocmask(SIG_BLOCK, &held, &mask_before_hold);
}

static void release_registry() {
  sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
#endif

static int registered_place(const char *name) {
  for (int place = 0; place < UNFINISHED_FILES; ++place) {
    if (std::strcmp(registered[place], name) == 0) {
      return place;
    }
  }
  return -1;
}

static void forget(const std::string &name) {
  int place = name.empty() ? -1 : registered_place(name.c_str());
  if (place >= 0) {
    registered[place][0] = '\0';
  }
}

// The one place that removes an unfinished file. On Windows it goes once
// the run's handle of it is closed, at the latest when the process ends.
static void remove_registered(int place) {
  if (registered[place][0] == '\0') {
    return;
  }
#ifdef _WIN32
  DeleteFileW(wide_path(registered[place]).c_str());
#else
  unlink(registered[place]);
#endif
  registered[place][0] = '\0';
}

static void remove_every_registered() {
  for (int place = 0; place < UNFINISHED_FILES; ++place) {
    remove_registered(place);
  }
}

#ifdef _WIN32
// Removes the run's unfinished files when the console ends the run; the
// system's own handling then ends the process, as it does without this.
// The registry stays held until the process is gone, so that the run makes
// or renames no file in the meantime.
static BOOL WINAPI remove_on_ending_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ||
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    hold_registry();
    remove_every_registered();
  }
  return FALSE;
}

static void set_ending_handlers() {
  static bool set = false;
  if (!set) {
    SetConsoleCtrlHandler(remove_on_ending_event, TRUE);
    set = true;
  }
}

void remove_unfinished_files_now() {
  hold_registry();
  remove_every_registered();
  release_registry();
}

// Creates the file `name`, which must not exist, for writing; it may be
// deleted while it is open. Returns its stream; `made` tells whether the
// file was made, `taken` whether a file has that name.
static std::FILE *create_file(const std::string &name, unsigned long attributes,
                              bool &made, bool &taken) {
  HANDLE handle = CreateFileW(
      wide_path(name).c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
      attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = GetLastError();
  made = handle != INVALID_HANDLE_VALUE;
  taken =
      !made && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  return made ? stream_of_handle(handle) : nullptr;
}
#else
// Removes the run's unfinished files, then ends the run as the signal ends
// it: with the action the signal had before, the system's own unless the
// program that runs the tool's code set another.
static void remove_and_end(int signal_number) {
  remove_every_registered();
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    if (ENDING_SIGNALS[i] == signal_number) {
      sigaction(signal_number, &earlier_actions[i], nullptr);
    }
  }
  // Held back until the handler returns, the signal then takes its course.
  raise(signal_number);
}

static void set_ending_handlers() {
  static bool set = false;
  if (set) {
    return;
  }
  set = true;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_and_end;
  action.sa_mask = ending_signal_set();
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    sigaction(ENDING_SIGNALS[i], nullptr, &earlier_actions[i]);
    // A signal that the run was started to ignore, as nohup does, stays
    // ignored.
    if (earlier_actions[i].sa_handler != SIG_IGN) {
      sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }
  }
}

void remove_unfinished_files_now() {
  remove_every_registered();
}

// Creates the file `name`, which must not exist, for writing, readable and
// writable by its owner alone. Returns its stream; `made` tells whether the
// file was made, `taken` whether a file has that name.
static std::FILE *create_file(const std::string &name, unsigned long,
                              bool &made, bool &taken) {
  int descriptor =
      open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  made = descriptor >= 0;
  taken = !made && errno == EEXIST;
  std::FILE *file = made ? fdopen(descriptor, "wb") : nullptr;
  if (made && !file) {
    close(descriptor);
  }
  return file;
}
#endif

// Creates the unfinished file `name` and registers it. Returns its stream,
// or null; `taken` tells whether a file has that name.
static std::FILE *create_registered(const std::string &name,
                                    unsigned long attributes, bool &taken) {
  set_ending_handlers();
  if (name.size() >= NAME_BYTES) {
    return nullptr;
  }
  hold_registry();
  int place = registered_place("");
  bool made = false;
  std::FILE *file =
      place < 0 ? nullptr : create_file(name, attributes, made, taken);
  if (made) {
    std::memcpy(registered[place], name.c_str(), name.size() + 1);
  }
  release_registry();
  if (made && !file) {
    remove_unfinished_file(name);
  }
  return file;
}

std::FILE *create_unfinished_file(const std::string &folder,
                                  unsigned long attributes, std::string &name) {
  for (unsigned n = 0; n < UNFINISHED_NAMES; ++n) {
    std::string candidate = unfinished_name(folder, n);
    bool taken = false;
    std::FILE *file = create_registered(candidate, attributes, taken);
    if (file) {
      name = candidate;
      return file;
    }
    // An unfinished file that a killed run left has this name: try the next.
    if (!taken) {
      return nullptr;
    }
  }
  return nullptr;
}

bool rename_unfinished_file(const std::string &name,
                            const std::string &final_path) {
  hold_registry();
#ifdef _WIN32
  bool renamed =
      MoveFileExW(wide_path(name).c_str(), wide_path(final_path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  bool renamed = std::rename(name.c_str(), final_path.c_str()) == 0;
#endif
  if (renamed) {
    forget(name);
  }
  release_registry();
  return renamed;
}

#ifdef _WIN32
bool replace_by_unfinished_file(const std::string &name,
                                const std::string &final_path) {
  hold_registry();
  bool replaced =
      ReplaceFileW(wide_path(final_path).c_str(), wide_path(name).c_str(),
                   nullptr, 0, nullptr, nullptr) != 0;
  if (replaced) {
    forget(name);
  }
  release_registry();
  return replaced;
}
#endif

void remove_unfinished_file(const std::string &name) {
  hold_registry();
  int place = name.empty() ? -1 : registered_place(name.c_str());
  if (place >= 0) {
    remove_registered(place);
  }
  release_registry();
}
