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
    // The held whole lines in one go, chunk by chunk, and a last line
    // without a line end with one.
    read_held_lines(input, [&](bool input_ended) {
      std::string_view held = held_text(input);
      std::size_t lines = input_ended ? held.size() : held_lines_size(input);
      write_held_lines(output, held.substr(0, lines));
      release_held(input, lines);
      if (input_ended && lines > 0 && held[lines - 1] != '\n') {
        write_text(output, "\n");
      }
    });
    close_text_writer(output);
  } catch (const StreamFailure &failure) {
    std::fprintf(stderr, "%s\n", failure_text(failure));
    return 1;
  }
  return 0;
}
