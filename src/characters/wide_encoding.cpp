// The wide encodings, UTF-16 and UTF-32, told by a file's first bytes.
#include "characters/wide_encoding.h"

using namespace std::string_view_literals;

// The first bytes of each wide form, in the order they are tried: a UTF-32
// form before the UTF-16 form that it begins with.
struct WideStart {
  std::string_view bytes;
  WideEncoding encoding;
};
static constexpr WideStart WIDE_STARTS[] = {
    {"\xFF\xFE\0\0"sv, WideEncoding::UTF32}, // byte order mark, little-endian
    {"\0\0\xFE\xFF"sv, WideEncoding::UTF32}, // byte order mark, big-endian
    {"<\0\0\0"sv, WideEncoding::UTF32},      // "<" little-endian, no mark
    {"\0\0\0<"sv, WideEncoding::UTF32},      // "<" big-endian, no mark
    {"\xFF\xFE"sv, WideEncoding::UTF16},     // byte order mark, little-endian
    {"\xFE\xFF"sv, WideEncoding::UTF16},     // byte order mark, big-endian
    {"<\0"sv, WideEncoding::UTF16},          // "<" little-endian, no mark
    {"\0<"sv, WideEncoding::UTF16},          // "<" big-endian, no mark
};

WideEncoding wide_encoding_of(std::string_view start) {
  for (const WideStart &wide : WIDE_STARTS) {
    if (start.substr(0, wide.bytes.size()) == wide.bytes) {
      return wide.encoding;
    }
  }
  return WideEncoding::NONE;
}
