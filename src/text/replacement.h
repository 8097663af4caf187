// The replacement: the output that takes the place of the file at its path
// only once it is complete, written until then to an unfinished file beside
// it; or written in place, where that place can't be taken with the file
// left as the system keeps it.
#pragma once
#include <cstdio>
#include <string>

// A replacement, from its opening to its end; empty for an output written
// directly.
struct Replacement {
  std::string final_path;      // the file that the complete output replaces
  std::string unfinished_path; // the file written until then
  bool earlier = false;        // a file stood at final_path at the opening
  // The complete output is copied over the earlier file, which keeps its
  // owner, group, mode and attributes, instead of taking its place.
  bool copied_over = false;
  unsigned mode = 0; // POSIX: the bits the output gets before its rename
};

// Opens the file that the output for `path` is written to, and fills
// `replacement` where it is one. A regular file at `path`, or none, is replaced
// only when the output is complete: the output goes to a new unfinished file in
// the folder of the file that `path` names (through symbolic links). Where that
// folder takes no new file, an existing file is written directly, emptied now.
// Any other file (a device, a FIFO) is written directly. A directly written
// output leaves `replacement` empty. Returns null when the output can't be
// written: an existing file that may not be written, or no file and a folder
// that takes no new file.
std::FILE *open_replacement(const std::string &path, Replacement &replacement);

// Writes what the system holds of the file through to the disk. Returns
// false when that fails.
bool sync_file(std::FILE *file);

// Asks the system to start writing what it holds of the file to the disk,
// without waiting for it, so that sync_file at the end waits less. Does
// nothing where the system has no such request.
void start_writeback(std::FILE *file);

// Readies the complete output in `file`, the unfinished file, to take the
// earlier file's place: gives it the earlier file's permission bits (or
// those of a new file) and writes it through to the disk. An output that is
// copied over the earlier file needs neither. Returns false when the sync
// fails.
bool complete_replacement(std::FILE *file, Replacement &replacement);

// Gives the complete, closed unfinished file the place of the final one: by
// a rename, or on Windows by the system's replace-file call for an existing
// file (with its hidden and system attributes given at the creation). An
// output that can't take that place, or whose rename the system refuses (a
// sticky folder, a mount point, a file held open by another program), is
// copied over the earlier file and synced. Returns false when that fails;
// the unfinished file is then left for end_replacement.
bool finish_replacement(Replacement &replacement);

// Ends the replacement: removes its unfinished file where it is still
// there, so that the final one stays as it was, when the output was given
// up or copied over the earlier file. The unfinished file is made and
// removed only by unfinished_file.h, also when the run is interrupted.
void end_replacement(Replacement &replacement);
