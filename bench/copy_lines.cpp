// Copies a file through the tool's file layer as the tool copies text outside
// waypoints, and does nothing else: the floor under the tool's time for the
// same reads and writes.
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <cstdio>
#include <string>

// Finds nothing, so that all held lines are handed over.
static std::size_t find_nothing(std::string_view) {
  return std::string_view::npos;
}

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
    std::string_view line;
    // The held whole lines in one go, a line without LF by itself.
    for (;;) {
      std::string_view held = held_lines_before(input, find_nothing);
      write_held_lines(output, held);
      skip_held_lines(input, held.size());
      if (!read_line(input, line)) {
        break;
      }
      write_text(output, line);
      write_text(output, "\n");
    }
    close_text_writer(output);
  } catch (const StreamFailure &failure) {
    std::fprintf(stderr, "%s\n", failure_text(failure));
    return 1;
  }
  return 0;
}
