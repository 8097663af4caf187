// The copy through the text-file layer alone, as the rewriter copies text
// outside waypoints, for the tests and for the benchmark's floor. It needs
// nothing of GoogleTest.
#pragma once
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <cstddef>
#include <string_view>

// Copies `reader` into `writer` as the rewriter copies text outside
// waypoints: all that it holds after each chunk, but a CR at the end, whose
// LF may come with the next chunk; a last line without a line end with one.
inline void copy_held_text(TextReader &reader, TextWriter &writer) {
  bool line_ended = true;
  read_held(reader, [&](bool input_ended) {
    std::string_view held = held_text(reader);
    std::size_t count = held.size();
    if (!input_ended && count > 0 && held[count - 1] == '\r') {
      --count;
    }
    if (count == 0) {
      return;
    }
    write_held(writer, reader, held.substr(0, count));
    line_ended = held[count - 1] == '\n';
    release_held(reader, count);
  });
  if (!line_ended) {
    write_text(writer, "\n");
  }
}
