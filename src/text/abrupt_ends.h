// The run's abrupt ends: the list of the writers that have a file open,
// which a report (fatal_error) or a signal that ends the run writes out or
// gives up, and the read error of a mapped input, which POSIX reports as
// SIGBUS and Windows as the exception EXCEPTION_IN_PAGE_ERROR instead of a
// failed read. They work with the handlers of the
// interruptions and the registry of the run's files (files/unfinished_file.h).
#pragma once
#include <string>

struct TextWriter;

// Puts `writer`, whose file was just opened, on the list of open writers.
void add_open_writer(TextWriter &writer);

// Takes `writer` off the list of open writers, if it is there.
void forget_open_writer(TextWriter &writer);

// Writes out what every open writer of a file still buffers, raising
// nothing; a replacement is given up instead (drop_text_writer). Called when
// the process is about to end.
void flush_open_text_writers();

// Writes out what every open writer of a file written directly (a device,
// a FIFO, the run log) holds in its buffer, with system calls alone, so
// that a handler of a signal that ends the run may call it. The bytes that
// a writer counts in its buffer are whole at any moment: it counts them only
// once they are copied there.
void write_out_direct_writers_now();

// Sets `report`, the console text of the report and its prompt, that a read
// error of a mapped file ends the run with from now on. Such an error, or a
// mapped file cut short by another program, then ends the run as a read
// error of its phase does: what a directly written output still buffers is
// written out, the run's files are removed, the report is printed, the run
// waits for one character on standard input and ends with status 1.
void set_read_error_report(const std::string &report);
