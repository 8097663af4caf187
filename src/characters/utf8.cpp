// UTF-8 sequences, decoded and encoded one character at a time.
#include "characters/utf8.h"

std::size_t decode_utf8(std::string_view text, std::size_t at,
                        std::uint32_t &code_point) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i]));
  };
  std::uint32_t lead = byte(at);
  // 0x80 to 0xC1 lead no sequence (0xC0 and 0xC1 only overlong ones), nor
  // do 0xF5 and above (values beyond U+10FFFF).
  std::size_t length = lead < 0x80   ? 1
                       : lead < 0xC2 ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  // The value bits of a lead byte, and the smallest value of each length:
  // a longer form of a smaller value is overlong.
  static constexpr std::uint32_t LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t value = lead & LEAD_BITS[length];
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return 0;
    }
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < SMALLEST[length] || value > 0x10FFFF) {
    return 0;
  }
  code_point = value;
  return length;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // ASCII, the most of any name, needs no decoding.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::uint32_t code_point = 0;
    std::size_t length = decode_utf8(text, at, code_point);
    if (length == 0 || is_surrogate(code_point)) {
      return false;
    }
    at += length;
  }
  return true;
}

void append_utf8(std::string &text, std::uint32_t code_point) {
  auto push = [&](std::uint32_t byte) { text += static_cast<char>(byte); };
  if (code_point < 0x80) {
    push(code_point);
    return;
  }
  if (code_point < 0x800) {
    push(0xC0 | code_point >> 6);
  } else if (code_point < 0x10000) {
    push(0xE0 | code_point >> 12);
    push(0x80 | (code_point >> 6 & 0x3F));
  } else {
    push(0xF0 | code_point >> 18);
    push(0x80 | (code_point >> 12 & 0x3F));
    push(0x80 | (code_point >> 6 & 0x3F));
  }
  push(0x80 | (code_point & 0x3F));
}
