// The files that a run makes for its output, on POSIX (Linux's calls): made,
// renamed and removed through their folder's descriptor, and removed by the
// handlers of the signals that end a run.
#include "files/unfinished_file.h"

#include "files/file_system.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Tries at a name that no file has. Each name holds 64 random bits, so a
// name is taken only by a file that another run left after a kill or that
// someone put there on purpose; either is tried past with a new name, and
// only so many times.
static constexpr int UNFINISHED_NAME_TRIES = 16;
// Room for a name in a folder.
static constexpr std::size_t NAME_BYTES = 256;

// Each file of the run is known by its folder, its name there and its
// identity in one of these places; a free place has no name. A place is
// filled only once its file is made, and emptied when the file is gone,
// renamed or kept, in both cases while the interruptions are held back: the
// handlers that remove the files find each place whole, and remove a name
// only while it still names the file that the run made.
struct Registered {
  int folder;
  char name[NAME_BYTES];
  dev_t device;
  ino_t inode;
};
static Registered registered[RUN_FILES];

// ---- Interruptions ----

// The signals that end a run and remove its files: the asynchronous ones
// whose action is to end the process. SIGBUS has the read error's handler
// (text/abrupt_ends.h); SIGSEGV, SIGILL and SIGFPE keep the system's own.
static const int ENDING_SIGNALS[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGIO,   SIGPWR,  SIGSTKFLT};

// The signals that this run ends on: the ending signals whose action was the
// system's own, and the real-time ones that the C library leaves to
// programs.
static sigset_t taken_signals;
static int hold_depth = 0;
static sigset_t mask_before_hold;

// Removes the run's files, then ends the run as the signal would have ended
// it. The signal is held back while the handler runs; once its own action is
// back, raising it again takes effect when the handler returns.
static void remove_and_end(int signal_number) {
  remove_run_files_now();
  struct sigaction own;
  std::memset(&own, 0, sizeof own);
  own.sa_handler = SIG_DFL;
  sigaction(signal_number, &own, nullptr);
  raise(signal_number);
}

// Takes `signal_number` over when its action is the system's own; one that
// the run was started to ignore, or that the program running the tool's code
// handles itself, is left as it is.
static void take_over(int signal_number, const struct sigaction &action) {
  struct sigaction earlier;
  if (sigaction(signal_number, nullptr, &earlier) != 0 ||
      earlier.sa_handler != SIG_DFL) {
    return;
  }
  sigaction(signal_number, &action, nullptr);
  sigaddset(&taken_signals, signal_number);
}

// Ignores `signal_number` when its action is the system's own.
static void ignore(int signal_number) {
  struct sigaction earlier;
  if (sigaction(signal_number, nullptr, &earlier) != 0 ||
      earlier.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction ignored;
  std::memset(&ignored, 0, sizeof ignored);
  ignored.sa_handler = SIG_IGN;
  sigaction(signal_number, &ignored, nullptr);
}

void end_runs_on_interruptions() {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  sigemptyset(&taken_signals);
  std::vector<int> signals(std::begin(ENDING_SIGNALS),
                           std::end(ENDING_SIGNALS));
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) {
    signals.push_back(real_time);
  }
  // While one handler runs, the others wait, so that the files are removed
  // once.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number : signals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (int signal_number : signals) {
    take_over(signal_number, action);
  }
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

void hold_interruptions() {
  if (hold_depth++ == 0) {
    sigprocmask(SIG_BLOCK, &taken_signals, &mask_before_hold);
  }
}

void release_interruptions() {
  if (--hold_depth == 0) {
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

void wait_for_interruptions() {}

// ---- Folders ----

bool open_folder(const std::string &path, Folder &folder) {
  // A folder that may be searched but not listed still takes new files.
  int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  int descriptor = open(path.empty() ? "." : path.c_str(), flags);
  if (descriptor < 0) {
    return false;
  }
  folder.path = path;
  folder.descriptor = descriptor;
  return true;
}

void close_folder(Folder &folder) {
  if (folder.descriptor >= 0) {
    close(folder.descriptor);
  }
  folder.descriptor = -1;
}

// ---- The registry ----

static int free_place() {
  for (int place = 0; place < RUN_FILES; ++place) {
    if (registered[place].name[0] == '\0') {
      return place;
    }
  }
  return -1;
}

// Fills a free place with the file `name` in `folder`, open as
// `descriptor`. Returns the place, or -1 when none is free or the name
// doesn't fit. The interruptions must be held back.
static int register_file(int folder, const std::string &name, int descriptor) {
  struct stat status;
  int place = free_place();
  if (place < 0 || name.size() >= NAME_BYTES ||
      fstat(descriptor, &status) != 0) {
    return -1;
  }
  Registered &entry = registered[place];
  entry.folder = folder;
  entry.device = status.st_dev;
  entry.inode = status.st_ino;
  std::memcpy(entry.name, name.c_str(), name.size() + 1);
  return place;
}

// Removes the file of a place, if its name still names that file, and frees
// the place. Calls that a signal handler may make alone.
static void remove_registered(int place) {
  Registered &entry = registered[place];
  if (entry.name[0] == '\0') {
    return;
  }
  struct stat status;
  if (fstatat(entry.folder, entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == entry.device && status.st_ino == entry.inode) {
    unlinkat(entry.folder, entry.name, 0);
  }
  entry.name[0] = '\0';
}

void remove_run_files_now() {
  for (int place = 0; place < RUN_FILES; ++place) {
    remove_registered(place);
  }
}

// Fills `name` with a name of an unfinished file that holds 64 bits of the
// system's random source. Returns false when the source gives none.
// The end-to-end cases know unfinished files by the name's form (UNFINISHED
// in tests/e2e/tool_constants.py): those of copy_cases.py, guarded_cases.py
// and output_cases.py that look for files left behind, and those that wait
// for the output with written_to.
static bool random_name(std::string &name) {
  unsigned char bits[8];
  std::size_t got = 0;
  while (got < sizeof bits) {
    ssize_t part = getrandom(bits + got, sizeof bits - got, 0);
    if (part < 0 && errno == EINTR) {
      continue;
    }
    if (part <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(part);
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

// A folder that takes no new file: no permission, or a read-only file
// system.
static bool is_refusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

std::FILE *create_unfinished_file(const Folder &folder, unsigned long,
                                  RunFile &file, CreationFailure &failure) {
  failure = CreationFailure::FAILED;
  for (int attempt = 0; attempt < UNFINISHED_NAME_TRIES; ++attempt) {
    std::string name;
    if (!random_name(name)) {
      return nullptr;
    }
    hold_interruptions();
    int descriptor = -1;
    int place = free_place();
    if (place >= 0) {
      descriptor =
          openat(folder.descriptor, name.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    int error = errno;
    if (descriptor >= 0) {
      place = register_file(folder.descriptor, name, descriptor);
    }
    release_interruptions();
    if (descriptor < 0) {
      // A taken name was left by another run, or put there: a new random
      // name is tried.
      if (place >= 0 && error == EEXIST) {
        continue;
      }
      failure = place >= 0 && is_refusal(error) ? CreationFailure::REFUSED
                                                : CreationFailure::FAILED;
      return nullptr;
    }
    file.name = name;
    file.place = place;
    std::FILE *stream = stream_of_system_file(descriptor, "w+b");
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
  int place =
      register_file(folder.descriptor, name, static_cast<int>(descriptor));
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
    registered[file.place].name[0] = '\0';
  }
  file.place = -1;
}

bool rename_run_file(const Folder &folder, RunFile &file,
                     const std::string &final_name) {
  hold_interruptions();
  bool renamed = renameat(folder.descriptor, file.name.c_str(),
                          folder.descriptor, final_name.c_str()) == 0;
  int error = errno;
  if (renamed) {
    forget(file);
  }
  release_interruptions();
  errno = error;
  return renamed;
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
