// The line rules of a text file, written plainly for the tests to compare
// the file layer and the rewriter with.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// A text and the lines a text file of those bytes gives.
struct LineCase {
  std::string input;
  std::vector<std::string> lines;
};

// Texts of every line-end shape: CR LF, LF, lone CRs, Ctrl-Z, a last line
// without a line end, empty lines, NUL bytes and bytes above 127.
const std::vector<LineCase> &line_cases();

// Returns the lines of `bytes` as a text file gives them: LF ends a line, a
// CR right before it is dropped, a byte 0x1A ends the input, and a last line
// without LF counts.
std::vector<std::string_view> text_lines(std::string_view bytes);

// Returns `text` with every LF as CR LF, the way the output file shows it.
std::string crlf(std::string_view text);

// Returns the lines of `bytes` each ended with CR LF: the copy the output
// shows when nothing is edited.
std::string as_written(std::string_view bytes);
