// The run's abrupt ends: the list of open writers, written out or given up
// when the process ends before the run does.
#include "text/abrupt_ends.h"

#include "files/file_system.h"
#include "text/text_writer.h"

// The writers that have a file open, newest first.
static TextWriter *open_writers = nullptr;

void add_open_writer(TextWriter &writer) {
  writer.next_open = open_writers;
  open_writers = &writer;
}

void forget_open_writer(TextWriter &writer) {
  for (TextWriter **link = &open_writers; *link; link = &(*link)->next_open) {
    if (*link == &writer) {
      *link = writer.next_open;
      break;
    }
  }
  writer.next_open = nullptr;
}

void flush_open_text_writers() {
  TextWriter *writer = open_writers;
  while (writer) {
    TextWriter *next = writer->next_open;
    drop_text_writer(*writer);
    writer = next;
  }
}

void write_out_direct_writers_now() {
  for (TextWriter *writer = open_writers; writer; writer = writer->next_open) {
    if (writer->replacement.way != OutputWay::DIRECT || writer->state != 0 ||
        writer->used == 0) {
      continue;
    }
    write_to_descriptor(writer->descriptor, writer->buffer.get(), writer->used);
    writer->used = 0;
  }
}
