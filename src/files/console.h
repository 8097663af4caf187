// The console: the standard error stream, where every text of the tool
// goes.
#pragma once
#include <string>

// Writes `text`, UTF-8, to standard error at once. A Windows console is
// given it in UTF-16, so that every character of a path shows; a file or a
// pipe gets its bytes. A write that fails is ignored.
void write_console(const std::string &text);
