// Copies a file through the tool's file layer as the tool copies text outside
// waypoints, and does nothing else: the floor under the tool's time for the
// same reads and writes.
#include "support/held_copy.h"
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
    copy_held_text(input, output);
    close_text_writer(output);
  } catch (const StreamFailure &failure) {
    std::fprintf(stderr, "%s\n", failure_text(failure));
    return 1;
  }
  return 0;
}
