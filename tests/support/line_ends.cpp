// The line rules of a text file, written plainly for the tests to compare
// the file layer and the rewriter with.
#include "support/line_ends.h"

std::vector<std::string_view> text_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  return lines;
}

std::string crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') {
      result += '\r';
    }
    result += c;
  }
  return result;
}

std::string as_written(std::string_view bytes) {
  std::string result;
  for (std::string_view line : text_lines(bytes)) {
    result.append(line);
    result += "\r\n";
  }
  return result;
}
