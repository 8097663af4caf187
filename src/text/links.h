// Symbolic links: the file that a path leads to through them.
#pragma once
#include <string>
#include <string_view>

// The file that `path` leads to: the target of each symbolic link, read
// from the link's folder, until a name is no link; `path` itself when it is
// none. The target need not exist.
std::string linked_file(const std::string &path);

#ifdef _WIN32
// Reads the target of a symbolic link from `data`, the link's reparse data
// as the system gives it, into `target`, and whether it is relative to the
// link's folder into `relative`. Returns false when `data` is no symbolic
// link's.
bool symbolic_link_target(std::string_view data, std::wstring &target,
                          bool &relative);
#endif
