// The waypoint file's declared encoding, and translations written so that a
// file of any encoding shows them.
#include "waypoints/declared_encoding.h"

#include "characters/utf8.h"
#include "characters/windows_1252.h"

#include <cstddef>
#include <cstdint>

static constexpr std::size_t NOT_FOUND = std::string_view::npos;
static constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
static constexpr std::string_view DECLARATION_START = "<?xml";
static constexpr std::string_view DECLARATION_END = "?>";
static constexpr std::string_view ENCODING = "encoding";
// The white space of XML.
static constexpr std::string_view SPACE = " \t\r\n";

static bool is_space(char c) {
  return SPACE.find(c) != NOT_FOUND;
}

static std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) {
    ++at;
  }
  return at;
}

// Returns the value of the encoding attribute of `declaration`, the text of
// an XML declaration behind "<?xml"; empty when it has none.
static std::string_view encoding_value(std::string_view declaration) {
  for (std::size_t at = declaration.find(ENCODING); at != NOT_FOUND;
       at = declaration.find(ENCODING, at + 1)) {
    // An attribute name stands behind white space.
    if (at == 0 || !is_space(declaration[at - 1])) {
      continue;
    }
    std::size_t equals = skip_space(declaration, at + ENCODING.size());
    if (equals >= declaration.size() || declaration[equals] != '=') {
      return std::string_view();
    }
    std::size_t quote = skip_space(declaration, equals + 1);
    if (quote >= declaration.size() ||
        (declaration[quote] != '"' && declaration[quote] != '\'')) {
      return std::string_view();
    }
    std::size_t closing = declaration.find(declaration[quote], quote + 1);
    if (closing == NOT_FOUND) {
      return std::string_view();
    }
    return declaration.substr(quote + 1, closing - quote - 1);
  }
  return std::string_view();
}

// "UTF-8" in any case, and "utf8" likewise.
static bool names_utf8(std::string_view encoding) {
  std::string folded(encoding);
  for (char &c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded == "utf-8" || folded == "utf8";
}

// Tells whether `text` is a start of `whole` cut short, which more bytes may
// make into it.
static bool may_grow_into(std::string_view text, std::string_view whole) {
  return text.size() < whole.size() && whole.substr(0, text.size()) == text;
}

// Returns where the text behind the "<?xml" of the declaration begins in
// `text`, a file's first bytes; 0 when the file begins with no declaration,
// npos when `text` is too short to tell.
static std::size_t declaration_text_start(std::string_view text) {
  if (may_grow_into(text, BYTE_ORDER_MARK)) {
    return NOT_FOUND;
  }
  std::size_t at = 0;
  if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    at = BYTE_ORDER_MARK.size();
  }
  // "<?xml" followed by white space; "<?xml-stylesheet" is another thing.
  std::string_view rest = text.substr(at);
  if (rest.size() <= DECLARATION_START.size()) {
    bool may_start = DECLARATION_START.substr(0, rest.size()) == rest;
    return may_start ? NOT_FOUND : 0;
  }
  if (rest.substr(0, DECLARATION_START.size()) != DECLARATION_START ||
      !is_space(rest[DECLARATION_START.size()])) {
    return 0;
  }
  return at + DECLARATION_START.size();
}

std::size_t find_declaration_end(std::string_view text,
                                 DeclarationSearch &search) {
  if (search.scanned == 0) {
    std::size_t start = declaration_text_start(text);
    if (start == NOT_FOUND || start == 0) {
      return start;
    }
    search.scanned = start;
  }
  // The declaration ends behind its "?>", or before the next "<".
  for (std::size_t at = text.find_first_of("<?", search.scanned);
       at != NOT_FOUND; at = text.find_first_of("<?", at + 1)) {
    if (text[at] == '<') {
      return at;
    }
    // A "?" that the text ends in may begin the "?>" of a longer text.
    if (at + 1 == text.size()) {
      search.scanned = at;
      return NOT_FOUND;
    }
    if (text[at + 1] == '>') {
      return at + 2;
    }
  }
  search.scanned = text.size();
  return NOT_FOUND;
}

bool declares_other_encoding(std::string_view declaration) {
  std::size_t start = declaration_text_start(declaration);
  if (start == NOT_FOUND || start == 0) {
    return false;
  }
  std::string_view text = declaration.substr(start);
  text = text.substr(0, text.find(DECLARATION_END));
  std::string_view encoding = encoding_value(text);
  return !encoding.empty() && !names_utf8(encoding);
}

std::string with_character_references(std::string_view text) {
  std::string referenced;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code_point = 0;
    std::size_t length = decode_utf8(text, at, code_point);
    // A surrogate is no character: such text is not valid UTF-8.
    if (length == 0 || is_surrogate(code_point)) {
      return std::string(text);
    }
    if (length == 1) {
      referenced += text[at];
    } else {
      referenced += "&#" + std::to_string(code_point) + ";";
    }
    at += length;
  }
  return referenced;
}

bool takes_name_as_it_is(std::string_view name, bool other_encoding) {
  if (!other_encoding) {
    return is_valid_utf8(name);
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::string name_for_file(std::string_view name, bool other_encoding) {
  std::string utf8 =
      is_valid_utf8(name) ? std::string(name) : windows_1252_to_utf8(name);
  return other_encoding ? with_character_references(utf8) : utf8;
}
