// The output written to an unfinished file beside the file it replaces, and
// renamed over that file once it is complete.
#pragma once
#include <cstdio>
#include <string>

// An output that replaces the file at its path only when it is complete.
struct Replacement {
  std::string final_path;      // the file that the complete output replaces
  std::string unfinished_path; // the file written until then
};

// Opens the file that the output for `path` is written to. A regular file
// at `path`, or none, is replaced only when the output is complete: the
// output goes to a new unfinished file in the folder of the file that `path`
// names (through symbolic links), with that file's owner and permission
// bits, and `replacement` receives both names. Any other file (a device, a
// FIFO) is opened at `path` for writing, and `replacement` stays empty.
// Returns null when the output can't be written: an existing file that may
// not be written, or a folder that takes no new file.
std::FILE *open_output_file(const std::string &path, Replacement &replacement);

// Writes what the system holds of the file through to the disk. Returns
// false when that fails.
bool sync_file(std::FILE *file);

// Asks the system to start writing what it holds of the file to the disk,
// without waiting for it, so that sync_file at the end waits less. Does
// nothing where the system has no such request.
void start_writeback(std::FILE *file);

// Renames the unfinished file over the final one. Returns false when that
// fails; the unfinished file is left for remove_unfinished.
bool finish_replacement(const Replacement &replacement);

// Removes the unfinished file, so that the final one stays as it was.
void remove_unfinished(const Replacement &replacement);
