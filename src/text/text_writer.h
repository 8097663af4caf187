// Text files in the Windows convention written through the tool's own
// buffer: every "\n" written reaches the file as CR LF on every build.
#pragma once
#include "files/file_system.h"
#include "files/replacement.h"
#include "text/stream_state.h"
#include "text/text_reader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A file, or a byte string, written through a buffer; every "\n" written
// reaches it as CR LF.
struct TextWriter {
  OwnedFile file;
  int descriptor = -1;         // the file's, for write_out_direct_writers_now
  std::string *sink = nullptr; // the string of an in-memory writer
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  std::size_t unsynced = 0; // bytes handed over since the last writeback
  unsigned state = 0;
  unsigned mask = 0;
  TextWriter *next_open = nullptr; // the list of open writers (abrupt_ends.h)
  Replacement replacement;         // empty for a file written directly
  // The complete output that a failed copy over the earlier file kept, for
  // the report to name; empty otherwise.
  std::string kept_file;

  TextWriter() = default;
  TextWriter(const TextWriter &) = delete;
  TextWriter &operator=(const TextWriter &) = delete;
  ~TextWriter();
};

// Sets the failure mask; raises at once when the writer already holds one of
// its states.
void set_failure_mask(TextWriter &writer, unsigned mask);

// Creates the file at `path`, or empties it, for writing. A file that can't be
// opened gives the writer fail.
void open_text_writer(TextWriter &writer, const std::string &path);

// Opens `writer` for the output at `path`, a replacement (replacement.h):
// a regular file there, or none, is replaced only when close_text_writer
// completes the output, and stays as it was until then and after any
// failure; another file, such as a device, is written directly. A file that
// can't be written gives the writer fail.
void open_replacement_writer(TextWriter &writer, const std::string &path);

// Returns the identity of the file that `writer` writes or replaces; not
// known for a new file.
FileIdentity identity_of_output(const TextWriter &writer);

// Makes `writer` append to `sink`, which must outlive it.
void open_string_writer(TextWriter &writer, std::string &sink);

// Writes `text` with every "\n" as CR LF. A write that the file does not take
// in full, or any write on a stream that is not good, gains bad.
void write_text(TextWriter &writer, std::string_view text);

// Writes `lines`, bytes as the reader holds them, as read_line and
// write_text would write them line by line: each LF as CR LF, a CR that
// already stands before an LF kept as the CR of that line end. `lines` must
// not begin with the LF of a CR LF.
void write_held_lines(TextWriter &writer, std::string_view lines);

// Writes `text`, held bytes of `reader` or text without LFs such as a name
// of the table, as write_held_lines writes it; held bytes in which the reader
// has seen no LF without the CR of a CR LF, as in a file of CR LF line ends,
// are written as they stand, without looking for LFs.
void write_held(TextWriter &writer, const TextReader &reader,
                std::string_view text);

// Writes `block`, held bytes of `reader`, as write_held writes it, with
// `before`, `text` and `after` put in at `insert_at`: text of the tool,
// written as write_text writes it, held bytes or text without LFs, and text
// of the tool again. A block that fits the buffer goes in at once.
void write_held_with(TextWriter &writer, const TextReader &reader,
                     std::string_view block, std::size_t insert_at,
                     std::string_view before, std::string_view text,
                     std::string_view after);

// Writes out the buffer and flushes the file; a failure gains bad.
void flush_text_writer(TextWriter &writer);

// Flushes and closes the file; a failed close gains fail. A replacement is
// put in its place (put_output_in_place): an output that could not be
// written through to the disk or copied over the earlier file gains bad
// (with `kept_file` set where the copy kept the complete output), one that
// could not take its place gains fail. A writer that is not good gives its
// replacement up and gains fail.
void close_text_writer(TextWriter &writer);

// Ends `writer` where the process is about to end, raising nothing: what a
// file written directly still buffers is written out, and a replacement is
// given up, so that the file it was to replace stays as it was.
void drop_text_writer(TextWriter &writer);
