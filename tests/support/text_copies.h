// Copies through the text-file layer the way the rewriter copies text
// outside waypoints: held lines in one go, every other line one at a time.
#pragma once
#include "support/test_files.h"
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <string>
#include <string_view>

// Finds nothing, so that all held lines are handed over.
inline std::size_t find_nothing(std::string_view) {
  return std::string_view::npos;
}

// Copies `reader` into `writer`: the held lines in one go, every other line
// by read_line.
inline void copy_by_held_lines(TextReader &reader, TextWriter &writer) {
  std::string_view line;
  for (;;) {
    std::string_view held = held_lines_before(reader, find_nothing);
    write_held_lines(writer, held);
    skip_held_lines(reader, held.size());
    if (!read_line(reader, line)) {
      break;
    }
    write_text(writer, line);
    write_text(writer, "\n");
  }
}

// Returns what copy_by_held_lines writes when it copies the file `input`
// into another file.
inline std::string copy_file_by_held_lines(const std::string &input) {
  const std::string in_path = test_file_path("copy_in");
  const std::string out_path = test_file_path("copy_out");
  write_file(in_path, input);
  TextReader reader;
  open_text_reader(reader, in_path);
  TextWriter writer;
  open_text_writer(writer, out_path);
  copy_by_held_lines(reader, writer);
  close_text_writer(writer);
  return read_file(out_path);
}
