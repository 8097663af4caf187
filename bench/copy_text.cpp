// Copies a file through the tool's file layer as the tool copies text outside
// waypoints, and does nothing else: the floor under the tool's time for the
// same reads and writes.
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: tarnwick_copy_text INPUT OUTPUT\n", stderr);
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
    // All that is held after each chunk, but a CR at its end, whose LF may
    // come with the next; a last line without a line end with one.
    bool line_ended = true;
    read_held(input, [&](bool input_ended) {
      std::string_view held = held_text(input);
      std::size_t count = held.size();
      if (!input_ended && count > 0 && held[count - 1] == '\r') {
        --count;
      }
      if (count == 0) {
        return;
      }
      write_held(output, input, held.substr(0, count));
      line_ended = held[count - 1] == '\n';
      release_held(input, count);
    });
    if (!line_ended) {
      write_text(output, "\n");
    }
    close_text_writer(output);
  } catch (const StreamFailure &failure) {
    std::fprintf(stderr, "%s\n", failure_text(failure));
    return 1;
  }
  return 0;
}
