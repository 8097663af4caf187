// Console reports: the one way a run stops with a message, and the usage
// text. The one header that every layer may include, since a condition that
// stops the run is reported where it is found.
#pragma once

// Writes the files' buffers out, prints `message`, `detail1` and `detail2`
// with the prompt, waits for one character on standard input and ends the
// process with status 1.
[[noreturn]] void fatal_error(const char *message, const char *detail1,
                              const char *detail2);

// Prints the banner, the licence notice and the usage text.
void print_usage();
