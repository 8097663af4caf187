// The waypoint file's declared encoding, and translations written so that a
// file of any encoding shows them.
#include "waypoints/declared_encoding.h"

#include "text/utf8.h"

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

bool declares_other_encoding(std::string_view first_line) {
  if (first_line.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    first_line.remove_prefix(BYTE_ORDER_MARK.size());
  }
  // "<?xml" followed by white space; "<?xml-stylesheet" is another thing.
  if (first_line.substr(0, DECLARATION_START.size()) != DECLARATION_START ||
      first_line.size() == DECLARATION_START.size() ||
      !is_space(first_line[DECLARATION_START.size()])) {
    return false;
  }
  // The declaration ends at "?>", or with the line.
  std::string_view declaration = first_line.substr(DECLARATION_START.size());
  declaration = declaration.substr(0, declaration.find(DECLARATION_END));
  std::string_view encoding = encoding_value(declaration);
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
