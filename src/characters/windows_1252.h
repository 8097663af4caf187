// Windows-1252, the ANSI code page of Western Windows, decoded the same way
// on every build.
#pragma once
#include <string>
#include <string_view>

// Returns `text`, taken as Windows-1252, in UTF-8: every byte is one
// character. The five bytes that the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90 and 0x9D) are the control characters of the same number, as
// Windows maps them.
std::string windows_1252_to_utf8(std::string_view text);
