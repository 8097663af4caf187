// Windows-1252, the ANSI code page of Western Windows, decoded the same way
// on every build.
#include "characters/windows_1252.h"

#include "characters/utf8.h"

#include <cstdint>

// The characters of the bytes 0x80 to 0x9F; every other byte is the
// character of its own number, as in ISO-8859-1.
static constexpr std::uint16_t FROM_0X80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string windows_1252_to_utf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char c : text) {
    std::uint32_t byte = static_cast<unsigned char>(c);
    bool mapped = byte >= 0x80 && byte < 0xA0;
    append_utf8(utf8, mapped ? FROM_0X80[byte - 0x80] : byte);
  }
  return utf8;
}
