// UTF-8 sequences, decoded and encoded one character at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence at `text[at]` into `code_point` and returns its
// length in bytes; 0 when the bytes there begin no sequence: a byte that
// leads none, an overlong form, a value above U+10FFFF, or a sequence cut
// short. A surrogate's own three-byte form counts as a sequence, so that a
// caller that must refuse it checks the value.
std::size_t decode_utf8(std::string_view text, std::size_t at,
                        std::uint32_t &code_point);

// Tells whether `code_point` is a UTF-16 surrogate, no character of its own.
inline bool is_surrogate(std::uint32_t code_point) {
  return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// Tells whether `text` is valid UTF-8 throughout: whole sequences only, and
// no surrogate among their values.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 sequence of `code_point`, a value up to U+10FFFF, to
// `text`; a surrogate gets its own three-byte form.
void append_utf8(std::string &text, std::uint32_t code_point);
