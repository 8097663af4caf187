// A file's bytes copied over another file, which stays the same file with
// everything that the system keeps with it.
#pragma once
#include <string>

// Copies the bytes of the file `from` over the existing file `to`, which is
// emptied first and written through to the disk; it keeps its owner, group,
// permissions, attributes, ACL and streams. Returns false when that fails,
// with `to` holding what was copied so far.
bool copy_file_over(const std::string &from, const std::string &to);
