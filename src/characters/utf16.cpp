// UTF-16 to and from UTF-8, for the names that Windows takes and gives.
#include "characters/utf16.h"

#include "characters/utf8.h"

#include <cstdint>

std::wstring wide_from_utf8(std::string_view text) {
  std::wstring wide;
  // No sequence yields more units than it has bytes, so this is enough: four bytes give two units.
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    std::size_t length = decode_utf8(text, i, code);
    if (length == 0) {
      wide += L'\xFFFD';
      // Stepping one byte lets decoding resume at the next one; a zero length would never advance.
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
    // At the end, 0 fails the low surrogate test, so a final high surrogate stays alone.
    std::uint32_t next =
        i + 1 < text.size() ? static_cast<std::uint32_t>(text[i + 1]) : 0;
    if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      // The low surrogate is already used up; without this step it would be written again.
      ++i;
    }
    append_utf8(bytes, code);
  }
  return bytes;
}
