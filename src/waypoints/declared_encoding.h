// The waypoint file's declared encoding, and translations written so that a
// file of any encoding shows them.
#pragma once
#include <string>
#include <string_view>

// Tells whether `first_line`, the waypoint file's first line, begins (after a
// UTF-8 byte order mark) with an XML declaration whose encoding names
// anything but UTF-8. A file without a declaration, or whose declaration
// names no encoding, is UTF-8.
bool declares_other_encoding(std::string_view first_line);

// Returns `text` with every non-ASCII character as a decimal character
// reference ("&#220;" for U+00DC), which an XML reader decodes in a file of
// any encoding. Text that is not valid UTF-8 is returned unchanged.
std::string with_character_references(std::string_view text);
