// UTF-16, the form that Windows takes and gives its names in, to and from the
// UTF-8 that the tool holds every path in.
#pragma once
#include <string>
#include <string_view>

// Returns `text`, UTF-8, as UTF-16 code units. A surrogate's own three-byte
// form, which a Windows file name may hold, becomes that lone surrogate, so
// that every name comes back as it was; a byte that begins no sequence
// becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// Returns `text`, UTF-16 code units, as UTF-8. A high surrogate with a low
// one after it is one character; any other surrogate is carried as its own
// three-byte form.
std::string utf8_from_wide(std::wstring_view text);
