// Copies a file through the tool's file layer as the tool copies text outside
// waypoints, and does nothing else: the floor under the tool's time for the
// same reads and writes.
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: tarnwick_copy_lines INPUT OUTPUT\n", stderr);
    return 2;
  }
  TextReader input;
  TextWriter output;
  set_failure_mask(input, STATE_FAIL | STATE_BAD);
  set_failure_mask(output, STATE_FAIL | STATE_BAD);
  try {
    open_text_reader(input, std::string(argv[1]));
    open_text_writer(output, std::string(argv[2]));
    set_failure_mask(input, STATE_BAD);
    // The held whole lines in one go, block by block, and a last line
    // without a line end with one.
    do {
      std::size_t lines = held_lines_size(input);
      write_held_lines(output, held_text(input).substr(0, lines));
      release_held(input, lines);
    } while (read_more(input));
    std::string_view last = held_text(input);
    if (!last.empty()) {
      write_held_lines(output, last);
      write_text(output, "\n");
    }
    close_text_writer(output);
  } catch (const StreamFailure &failure) {
    std::fprintf(stderr, "%s\n", failure_text(failure));
    return 1;
  }
  return 0;
}
