// The line rules of a text file, written plainly for the tests to compare
// the file layer and the rewriter with.
#include "support/line_ends.h"

const std::vector<LineCase> &line_cases() {
  static const std::vector<LineCase> cases = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"\r", {"\r"}},
      {"last", {"last"}},
      {"a\n\n\nb\n", {"a", "", "", "b"}},
      {"\n", {""}},
      {"a\x1a"
       "b\nc\n",
       {"a"}},
      {"a\n\x1a\nb\n", {"a"}},
      {"a\r\x1a", {"a\r"}},
      {std::string("n\0l\nx\0", 6),
       {std::string("n\0l", 3), std::string("x\0", 2)}},
      {"\xef\xbb\xbf\xc3\xa9\xff\n", {"\xef\xbb\xbf\xc3\xa9\xff"}},
  };
  return cases;
}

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
