// The replacement: the output that takes the place of the file at its path
// only once it is complete, written until then to an unfinished file beside
// it; or written directly, where that is the file's own way. The way is
// decided once, when the output is opened, and from then on the run works on
// the files it holds open.
#pragma once
#include "files/file_system.h"
#include "files/unfinished_file.h"

#include <cstdio>
#include <string>

// How an output reaches its place.
enum class OutputWay {
  DIRECT, // written to the file itself: a device, a pipe, or an earlier file
          // in a folder that takes no new file
  MADE,   // written to a new file that the system made where a link that led
          // nowhere points; removed unless the output is complete
  RENAME, // written to an unfinished file that is then renamed to the
          // output's name, over the earlier file if there is one
  COPY    // written to an unfinished file that is then copied over the
          // earlier file, which stays the same file
};

// A replacement, from its opening to its end; an output written directly
// has nothing in it but its way.
struct Replacement {
  OutputWay way = OutputWay::DIRECT;
  Folder folder;          // the folder of the file that the output goes to
  std::string final_name; // its name there
  RunFile file;           // the unfinished file, or the file made
  // The earlier file that the output replaces, by its identity; not known
  // where there is none.
  FileIdentity earlier_identity;
  // POSIX: the earlier file's descriptor, open for writing; -1 for none.
  // Windows holds no earlier file open while the output is written, so that
  // other programs may open it as they could before; it is opened again for
  // a copy, and copied over only while it is still that file.
  int earlier = -1;
  unsigned mode = 0; // POSIX: the bits of the earlier file, or a new one's
};

// How put_output_in_place ended.
enum class OutputEnd {
  IN_PLACE,    // the complete output is in its place
  NOT_CLOSED,  // it could not be closed or take its place; nothing changed
  NOT_WRITTEN, // it could not be written through, or copied over
};

// Opens the file that the output for `path` is written to, and fills
// `replacement`. The path is looked up once, by the system, with its rules
// for links; a path that it refuses to open for writing, or whose file is
// shared so that it may not be written, can't be written. A regular file
// there, or none, is replaced only when the output is complete: the output
// goes to a new unfinished file in the folder of the file that the system
// opened. Where that folder takes no new file (no permission, a read-only
// file system), an earlier file is written directly, emptied now; any other
// failure to make the unfinished file fails the opening. A link that leads
// nowhere gets a new file where it points, made by the system as an opening
// for writing makes it. Any other file (a device, a pipe) is written
// directly. Returns null when the output can't be written.
std::FILE *open_replacement(const std::string &path, Replacement &replacement);

// Closes `file`, the complete output, and puts it in its place by the way
// of the replacement: its unfinished file gets the earlier file's bits (or
// a new file's) and is written through to the disk, then takes the earlier
// file's place or is copied over it. Before a copy overwrites a byte, the
// earlier file has the room for the whole output, and interruptions are
// held back until it holds the output and the unfinished file is gone. An
// output whose rename the system refuses although its folder took the
// unfinished file (a sticky folder, a mount point, a file held open by
// another program) is copied over the earlier file. A copy that fails once
// it has begun keeps the complete unfinished file and sets `kept` to its
// path; any other failure leaves the earlier file as it was and removes the
// run's file. The replacement is empty afterwards.
OutputEnd put_output_in_place(std::FILE *file, Replacement &replacement,
                              std::string &kept);

// Closes `file` and gives the output up: the run's file is removed, so that
// the earlier file stays as it was. The replacement is empty afterwards.
void give_up_output(std::FILE *file, Replacement &replacement);
