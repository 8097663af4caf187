// The waypoint file's declared encoding, and translations written so that a
// file of any encoding shows them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Where the search for the end of a file's XML declaration stands between
// two calls, while the file's start is read block by block.
struct DeclarationSearch {
  std::size_t scanned = 0; // no end of the declaration begins before this
};

// Returns the length of the start of `text`, the first bytes of a waypoint
// file, that the file's XML declaration takes: after an optional UTF-8 byte
// order mark, from "<?xml" up to and with its "?>", or up to the next "<",
// whichever comes first, over any number of lines. 0 when the file begins
// with no declaration; npos when `text` ends before that is told. A later
// call with the same `search`, on the text grown at its end, goes on where
// this one stopped.
std::size_t find_declaration_end(std::string_view text,
                                 DeclarationSearch &search);

// Tells whether `declaration`, a file's start up to its declaration's end
// (all of a file whose declaration has none), is an XML declaration whose
// encoding names anything but UTF-8. A file without a declaration, or whose
// declaration names no encoding, is UTF-8.
bool declares_other_encoding(std::string_view declaration);

// Returns `text` with every non-ASCII character as a decimal character
// reference ("&#220;" for U+00DC), which an XML reader decodes in a file of
// any encoding. Text that is not valid UTF-8 is returned unchanged.
std::string with_character_references(std::string_view text);

// Tells whether a waypoint file takes the translation `name` as it is: a
// name of ASCII always, a valid UTF-8 one in a file that declares no other
// encoding than UTF-8 (`other_encoding` false).
bool takes_name_as_it_is(std::string_view name, bool other_encoding);

// Returns the translation `name` as a waypoint file takes it. A name that is
// not valid UTF-8 was saved as Windows-1252, and its characters go into the
// file in UTF-8; in a file that declares another encoding every non-ASCII
// character becomes a character reference.
std::string name_for_file(std::string_view name, bool other_encoding);
