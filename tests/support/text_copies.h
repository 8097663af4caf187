// Copies through the text-file layer the way the rewriter copies text
// outside waypoints: held lines in one go, every other line one at a time.
#pragma once
#include "support/test_files.h"
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <string>
#include <string_view>

// Copies `reader` into `writer`: the whole lines held in one go, block by
// block, and a last line without a line end with one.
inline void copy_by_held_lines(TextReader &reader, TextWriter &writer) {
  do {
    std::size_t lines = held_lines_size(reader);
    write_held_lines(writer, held_text(reader).substr(0, lines));
    release_held(reader, lines);
  } while (read_more(reader));
  std::string_view last = held_text(reader);
  if (!last.empty()) {
    write_held_lines(writer, last);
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
