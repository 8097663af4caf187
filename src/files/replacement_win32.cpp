// The replacement on Windows: the output's path opened by the system, the
// unfinished file used through its handle, and the earlier file known by its
// identity; the complete output takes the earlier file's place by the
// system's replace-file call, which keeps its ACL and streams.
#include "files/replacement.h"

#include "characters/utf16.h"
#include "files/file_copy.h"
#include "files/file_system.h"

#include <windows.h>

static constexpr DWORD SHARE_ALL =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Tries at a rename that another run's replacement of the same output
// holds up, and the milliseconds between them.
static constexpr int RENAME_TRIES = 50;
static constexpr DWORD RENAME_PAUSE_MS = 10;

// `path` as a report shows it: a full path in the long form without its
// "\\?\" where the path is short enough to be used without it.
static std::string shown_path(const std::string &path) {
  if (path.rfind("\\\\?\\", 0) == 0 && path.size() < MAX_PATH + 4 &&
      path.rfind("\\\\?\\UNC\\", 0) != 0) {
    return path.substr(4);
  }
  return path;
}

// The path by which the system knows the open file `handle`, its links
// resolved and in full, as the replace-file call needs it; `path` when it
// can't tell.
static std::string final_path_of(HANDLE handle, const std::string &path) {
  std::wstring name(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(
      handle, &name[0], static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= name.size()) {
    return path;
  }
  return utf8_from_wide(std::wstring_view(name.data(), length));
}

// Opens the existing file `path` for writing. With the right to remove it,
// the complete output may take its place; a file that another program holds
// open without sharing its removal, or that the run may not remove, may only
// be copied over, which `copy_only` tells. Returns INVALID_HANDLE_VALUE when
// the system refuses to open it for writing, for its permissions or its
// sharing.
static HANDLE open_earlier(const std::wstring &path, bool &copy_only) {
  copy_only = false;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, SHARE_ALL, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE ||
      (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
    return file;
  }
  file = CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  copy_only = file != INVALID_HANDLE_VALUE;
  if (!copy_only) {
    SetLastError(error);
  }
  return file;
}

// Sets the end of `file` at its start.
static bool empty_file(HANDLE file) {
  LARGE_INTEGER start = {};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
         SetEndOfFile(file);
}

// Opens the unfinished file for an output that replaces the earlier file,
// open as `earlier`; where its folder takes no new file, the earlier file
// itself, emptied now. Any file but a regular one is written directly.
static std::FILE *open_over_earlier(const std::string &path, HANDLE earlier,
                                    bool copy_only, Replacement &replacement) {
  BY_HANDLE_FILE_INFORMATION information = {};
  if (GetFileType(earlier) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(earlier, &information)) {
    return stream_of_system_file(reinterpret_cast<std::intptr_t>(earlier),
                                 "wb");
  }
  // A read-only file is not written. Windows refuses to open it for
  // writing, but wine lets an administrator do so.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(earlier);
    return nullptr;
  }
  std::string final_path = final_path_of(earlier, path);
  Folder folder;
  open_folder(folder_of(final_path), folder);
  // The new file is hidden or a system file as the earlier one was, which
  // the replace-file call doesn't carry over everywhere.
  unsigned long attributes = information.dwFileAttributes &
                             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  CreationFailure failure;
  std::FILE *file =
      create_unfinished_file(folder, attributes, replacement.file, failure);
  if (!file) {
    if (failure == CreationFailure::REFUSED && empty_file(earlier)) {
      return stream_of_system_file(reinterpret_cast<std::intptr_t>(earlier),
                                   "wb");
    }
    CloseHandle(earlier);
    return nullptr;
  }
  replacement.way = copy_only ? OutputWay::COPY : OutputWay::RENAME;
  replacement.folder = folder;
  replacement.final_name = final_path.substr(folder.path.size());
  replacement.earlier_identity =
      identity_of_system_file(reinterpret_cast<std::intptr_t>(earlier));
  CloseHandle(earlier);
  return file;
}

// Opens the file where the link `path`, which leads nowhere, points: the
// system follows the link as an opening for writing does, and makes the
// file where its rules allow. The file is the run's own until the output is
// complete.
static std::FILE *open_through_link(const std::string &path,
                                    Replacement &replacement) {
  HANDLE made = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Another program made a file there meanwhile, which the run would have
  // to write as an earlier file, opened as such. The call's own answer is
  // taken before any other call can change it.
  bool made_before = GetLastError() == ERROR_ALREADY_EXISTS;
  if (made == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  std::string final_path = final_path_of(made, path);
  Folder folder;
  if (made_before || !open_folder(folder_of(final_path), folder) ||
      !count_made_file(folder, final_path.substr(folder.path.size()),
                       reinterpret_cast<std::intptr_t>(made),
                       replacement.file)) {
    CloseHandle(made);
    return nullptr;
  }
  replacement.way = OutputWay::MADE;
  replacement.folder = folder;
  replacement.final_name = final_path.substr(folder.path.size());
  return stream_of_system_file(reinterpret_cast<std::intptr_t>(made), "wb");
}

// Opens the unfinished file for an output at `path`, where no file is: one
// is made by the rename, in the folder that `path` names.
static std::FILE *open_new_output(const std::string &path,
                                  Replacement &replacement) {
  DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return open_through_link(path, replacement);
  }
  Folder folder;
  open_folder(folder_of(path), folder);
  CreationFailure failure;
  std::FILE *file =
      create_unfinished_file(folder, 0, replacement.file, failure);
  if (!file) {
    return nullptr;
  }
  replacement.way = OutputWay::RENAME;
  replacement.folder = folder;
  replacement.final_name = path.substr(folder.path.size());
  return file;
}

std::FILE *open_replacement(const std::string &path, Replacement &replacement) {
  replacement = Replacement();
  bool copy_only = false;
  HANDLE earlier = open_earlier(wide_path(path), copy_only);
  if (earlier == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND
               ? open_new_output(path, replacement)
               : nullptr;
  }
  return open_over_earlier(path, earlier, copy_only, replacement);
}

// Empties the replacement.
static void end_replacement(Replacement &replacement) {
  replacement = Replacement();
}

// Opens the earlier file for writing again, for the copy over it. Returns
// INVALID_HANDLE_VALUE when it can't be opened, or when its name no longer
// leads to the file that the output replaces.
static HANDLE open_earlier_again(const Replacement &replacement) {
  HANDLE earlier = CreateFileW(
      wide_path(replacement.folder.path + replacement.final_name).c_str(),
      GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
      nullptr);
  if (earlier != INVALID_HANDLE_VALUE &&
      !is_same_identity(
          identity_of_system_file(reinterpret_cast<std::intptr_t>(earlier)),
          replacement.earlier_identity)) {
    CloseHandle(earlier);
    return INVALID_HANDLE_VALUE;
  }
  return earlier;
}

// Copies the complete unfinished file `unfinished`, on the disk, over the
// earlier file. From then until the earlier file holds the output, on the
// disk, and the unfinished file is gone, the console's events are held back
// (as long as the system lets a process hold them), so that one of them
// leaves one complete version: the room for all of the output is reserved
// in the earlier file, which stays as it was where there is none, and the
// output is copied over it. A copy that fails keeps the unfinished file.
static OutputEnd copy_into_place(HANDLE unfinished, Replacement &replacement,
                                 std::string &kept) {
  HANDLE earlier = open_earlier_again(replacement);
  if (earlier == INVALID_HANDLE_VALUE) {
    return OutputEnd::NOT_CLOSED;
  }
  std::intptr_t target = reinterpret_cast<std::intptr_t>(earlier);
  LARGE_INTEGER earlier_size;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(earlier, &earlier_size) ||
      !GetFileSizeEx(unfinished, &size)) {
    CloseHandle(earlier);
    return OutputEnd::NOT_WRITTEN;
  }
  hold_interruptions();
  bool reserved = reserve_file_space(
      target, static_cast<std::size_t>(earlier_size.QuadPart),
      static_cast<std::size_t>(size.QuadPart));
  bool copied = reserved &&
                copy_file_over(reinterpret_cast<std::intptr_t>(unfinished),
                               target, static_cast<std::size_t>(size.QuadPart));
  CloseHandle(earlier);
  if (copied) {
    remove_run_file(replacement.file);
  } else if (reserved) {
    kept = shown_path(replacement.folder.path + replacement.file.name);
    keep_run_file(replacement.file);
  }
  release_interruptions();
  return copied ? OutputEnd::IN_PLACE : OutputEnd::NOT_WRITTEN;
}

// A refusal by a file that another program holds open, sharing its writing
// but not its removal: the output is then copied over it.
static bool is_held_open(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Copies the closed unfinished file, whose identity was `identity`, over
// the earlier file, when another program's hold refused the replacement: it
// is opened again, and copied only if it is still the run's file.
static OutputEnd copy_after_refusal(const FileIdentity &identity,
                                    Replacement &replacement,
                                    std::string &kept) {
  HANDLE unfinished = CreateFileW(
      wide_path(replacement.folder.path + replacement.file.name).c_str(),
      GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (unfinished == INVALID_HANDLE_VALUE) {
    return OutputEnd::NOT_CLOSED;
  }
  OutputEnd end = OutputEnd::NOT_CLOSED;
  if (is_same_identity(
          identity_of_system_file(reinterpret_cast<std::intptr_t>(unfinished)),
          identity)) {
    end = copy_into_place(unfinished, replacement, kept);
  }
  CloseHandle(unfinished);
  return end;
}

// Renames the complete, closed unfinished file to the output's name. Another
// run's replace-file call on the same output moves the file there away and
// back, and holds the name meanwhile: a rename refused by that is tried
// again a few times, a moment apart.
static OutputEnd rename_into_free_place(Replacement &replacement) {
  for (int attempt = 0; attempt < RENAME_TRIES; ++attempt) {
    if (rename_run_file(replacement.folder, replacement.file,
                        replacement.final_name)) {
      return OutputEnd::IN_PLACE;
    }
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      break;
    }
    Sleep(RENAME_PAUSE_MS);
  }
  return OutputEnd::NOT_CLOSED;
}

// Tells whether the earlier file at `path` may be replaced now: no other
// program holds it open without sharing its removal. The replace-file call,
// refused by such a hold, may leave a temporary file of its own beside it
// (wine's does). A file that is gone may be replaced too.
static bool may_be_replaced(const std::string &path) {
  HANDLE file =
      CreateFileW(wide_path(path).c_str(), DELETE, SHARE_ALL, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  CloseHandle(file);
  return true;
}

// Puts the complete, closed unfinished file in the place of the earlier file
// by the replace-file call, or renames it to the output's name where there
// is none; where another program's hold refuses the replacement, copies it
// over the earlier file.
static OutputEnd take_place(const FileIdentity &identity,
                            Replacement &replacement, std::string &kept) {
  DWORD error = ERROR_FILE_NOT_FOUND;
  const std::string final_path =
      replacement.folder.path + replacement.final_name;
  if (replacement.earlier_identity.known) {
    if (may_be_replaced(final_path) &&
        replace_by_run_file(replacement.file,
                            replacement.folder.path + replacement.file.name,
                            final_path)) {
      return OutputEnd::IN_PLACE;
    }
    error = GetLastError();
  }
  // No earlier file is there: there was none, the call moved it away and
  // could not put the output in its place, or another program replaced it at
  // this moment. The output takes the place that is free now.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
      error == ERROR_FILE_NOT_FOUND) {
    return rename_into_free_place(replacement);
  }
  if (!replacement.earlier_identity.known || !is_held_open(error)) {
    return OutputEnd::NOT_CLOSED;
  }
  return copy_after_refusal(identity, replacement, kept);
}

OutputEnd put_output_in_place(std::FILE *file, Replacement &replacement,
                              std::string &kept) {
  std::intptr_t handle = system_file_of(file);
  FileIdentity identity = identity_of_system_file(handle);
  OutputEnd end = OutputEnd::IN_PLACE;
  if (replacement.way != OutputWay::MADE &&
      !FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) {
    end = OutputEnd::NOT_WRITTEN;
  } else if (replacement.way == OutputWay::COPY) {
    end = copy_into_place(reinterpret_cast<HANDLE>(handle), replacement, kept);
  }
  // The replace-file call takes no file that is open.
  if (std::fclose(file) != 0 && end == OutputEnd::IN_PLACE) {
    end = OutputEnd::NOT_CLOSED;
  }
  if (replacement.way == OutputWay::RENAME && end == OutputEnd::IN_PLACE) {
    end = take_place(identity, replacement, kept);
  }
  if (end == OutputEnd::IN_PLACE) {
    keep_run_file(replacement.file);
  } else {
    remove_run_file(replacement.file);
  }
  end_replacement(replacement);
  return end;
}

void give_up_output(std::FILE *file, Replacement &replacement) {
  remove_run_file(replacement.file);
  if (file) {
    std::fclose(file);
  }
  end_replacement(replacement);
}
