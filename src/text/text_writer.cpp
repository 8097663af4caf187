// Text files in the Windows convention written through the tool's own
// buffer: every "\n" written reaches the file as CR LF on every build.
#include "text/text_writer.h"

#include "text/abrupt_ends.h"
#include "text/bytes.h"
#include "text/cr_insertion.h"

#include <cstring>
#include <functional>

// Bytes a file writer gathers before it hands them to the file, as many as
// a system call takes in one go. The end-to-end cases that need a part of
// the output in the file before the run ends size their inputs by it
// (WRITE_BUFFER in tests/e2e/tool_constants.py): write_fails_long and those
// fed LONG_START.
static constexpr std::size_t WRITE_BUFFER = 256 * 1024;
// A stretch at least this long that needs no CR is handed to the file as it
// stands: a system call of its own costs less than copying it.
static constexpr std::size_t DIRECT_WRITE = 32 * 1024;
// The bytes after which the system is asked to start writing an output that
// is synced at its close: enough for a disk to write in one go.
static constexpr std::size_t WRITEBACK_STEP = 8 * 1024 * 1024;

void set_failure_mask(TextWriter &writer, unsigned mask) {
  set_mask(writer.mask, writer.state, mask);
}

static bool write_out(TextWriter &writer);

// Tells whether the writer writes a replacement, not the file directly.
static bool has_replacement(const TextWriter &writer) {
  return writer.replacement.way != OutputWay::DIRECT;
}

// Hands `size` bytes at `bytes` to the file. Returns false when it did not
// take them all. An unfinished file, which is synced to the disk at its
// close, has the system start writing it every few MB, so that the sync
// waits less.
static bool hand_to_file(TextWriter &writer, const char *bytes,
                         std::size_t size) {
  if (std::fwrite(bytes, 1, size, writer.file.get()) != size) {
    return false;
  }
  writer.unsynced += size;
  if (writer.unsynced >= WRITEBACK_STEP &&
      writer.replacement.way != OutputWay::DIRECT &&
      writer.replacement.way != OutputWay::MADE) {
    start_writeback(writer.file.get());
    writer.unsynced = 0;
  }
  return true;
}

// Closes the file of a writer whose replacement was not completed and gives
// it up, so that the file it was to replace stays as it was.
static void abandon_output(TextWriter &writer) {
  forget_open_writer(writer);
  give_up_output(writer.file.release(), writer.replacement);
}

TextWriter::~TextWriter() {
  if (file && has_replacement(*this)) {
    abandon_output(*this);
  }
  if (file) {
    // Like a closing file stream, a writer that is taken down keeps what was
    // written to it.
    if (state == 0) {
      write_out(*this);
    }
    forget_open_writer(*this);
  }
}

// Gives a writer whose file was just opened its buffer and its place among
// the open writers; a file that didn't open gives it fail.
static void start_writer(TextWriter &writer) {
  if (!writer.file) {
    gain_state(writer.state, writer.mask, STATE_FAIL);
    return;
  }
  std::setvbuf(writer.file.get(), nullptr, _IONBF, 0);
  writer.descriptor = file_descriptor(writer.file.get());
  writer.buffer.reset(new char[WRITE_BUFFER]);
  add_open_writer(writer);
}

void open_text_writer(TextWriter &writer, const std::string &path) {
  writer.file.reset(open_file(path, "wb"));
  start_writer(writer);
}

void open_replacement_writer(TextWriter &writer, const std::string &path) {
  writer.file.reset(open_replacement(path, writer.replacement));
  start_writer(writer);
}

FileIdentity identity_of_output(const TextWriter &writer) {
  if (writer.replacement.earlier_identity.known) {
    return writer.replacement.earlier_identity;
  }
  if (writer.file && !has_replacement(writer)) {
    return identity_of_system_file(system_file_of(writer.file.get()));
  }
  return FileIdentity();
}

void open_string_writer(TextWriter &writer, std::string &sink) {
  writer.sink = &sink;
}

// Hands the buffered bytes to the file. Returns false when it did not take
// them all; they are dropped either way.
static bool write_out(TextWriter &writer) {
  std::size_t used = writer.used;
  writer.used = 0;
  return used == 0 || hand_to_file(writer, writer.buffer.get(), used);
}

// Which LFs of a written text get a CR.
enum class CrRule {
  EVERY_LF, // text written by the tool: every "\n" becomes CR LF
  BARE_LF,  // held bytes: each LF that lacks the CR of a CR LF
  NO_LF     // held bytes with no LF that lacks its CR: none
};

// Returns how many of the `count` bytes at `in` come before the first LF
// that gets a CR by `rule`.
static std::size_t length_needing_no_cr(const char *in, std::size_t count,
                                        CrRule rule, bool cr_before) {
  if (rule == CrRule::NO_LF) {
    return count;
  }
  return length_needing_no_cr(in, count, rule == CrRule::BARE_LF, cr_before);
}

// Copies `count` bytes from `in` to `out` with a CR put in before every LF
// that gets one by `rule`; returns the number of bytes written.
static inline std::size_t copy_adding_crs(const char *in, std::size_t count,
                                          CrRule rule, bool cr_before,
                                          char *out) {
  if (rule == CrRule::NO_LF) {
    copy_bytes(in, count, out);
    return count;
  }
  return copy_adding_crs(in, count, rule == CrRule::BARE_LF, cr_before, out);
}

// Writes `text` with the CRs of `rule` put in where put_adding_crs can't put
// it into the buffer at once: a long text, the text of a string writer, or
// any on a writer that is not good. A long stretch that needs no CR goes to
// the file as it stands, with no copy.
static void put_long_adding_crs(TextWriter &writer, std::string_view text,
                                CrRule rule) {
  // A write on a stream that is not good, or that was never opened, is lost.
  if (writer.state != 0 || (!writer.file && !writer.sink)) {
    gain_state(writer.state, writer.mask, STATE_BAD);
    return;
  }
  if (writer.sink) {
    std::size_t old_size = writer.sink->size();
    writer.sink->resize(old_size + 2 * text.size() + COPY_SLACK);
    std::size_t written = copy_adding_crs(text.data(), text.size(), rule, false,
                                          &(*writer.sink)[old_size]);
    writer.sink->resize(old_size + written);
    return;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    bool cr_before = done > 0 && text[done - 1] == '\r';
    std::size_t left = text.size() - done;
    std::size_t clean =
        left < DIRECT_WRITE
            ? 0
            : length_needing_no_cr(text.data() + done, left, rule, cr_before);
    if (clean >= DIRECT_WRITE) {
      if (!write_out(writer) ||
          !hand_to_file(writer, text.data() + done, clean)) {
        gain_state(writer.state, writer.mask, STATE_BAD);
        return;
      }
      done += clean;
      continue;
    }
    // Room for a part of at least 32 bytes, each of which may gain a CR.
    if (WRITE_BUFFER - writer.used < 64 && !write_out(writer)) {
      gain_state(writer.state, writer.mask, STATE_BAD);
      return;
    }
    std::size_t room = (WRITE_BUFFER - writer.used - COPY_SLACK) / 2;
    std::size_t part = left < room ? left : room;
    writer.used += copy_adding_crs(text.data() + done, part, rule, cr_before,
                                   writer.buffer.get() + writer.used);
    done += part;
  }
}

// Writes `text` with the CRs of `rule` put in. A short text that fits the
// buffer of a good file writer, as the pieces of a waypoint do, goes in at
// once.
template <CrRule RULE>
static void put_adding_crs(TextWriter &writer, std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (writer.state == 0 && writer.file && text.size() < DIRECT_WRITE &&
      2 * text.size() + COPY_SLACK <= WRITE_BUFFER - writer.used) {
    writer.used += copy_adding_crs(text.data(), text.size(), RULE, false,
                                   writer.buffer.get() + writer.used);
    return;
  }
  put_long_adding_crs(writer, text, RULE);
}

void write_text(TextWriter &writer, std::string_view text) {
  put_adding_crs<CrRule::EVERY_LF>(writer, text);
}

// Held bytes never begin with the LF of a CR LF, so no CR stands before
// them.
void write_held_lines(TextWriter &writer, std::string_view lines) {
  put_adding_crs<CrRule::BARE_LF>(writer, lines);
}

void write_held(TextWriter &writer, const TextReader &reader,
                std::string_view text) {
  std::string_view held = held_text(reader);
  std::less<const char *> before;
  bool is_held = !before(text.data(), held.data()) &&
                 !before(held.data() + held.size(), text.data());
  // Text without LFs, such as a name, is written as it stands.
  if (!is_held || holds_crlf_only(reader, static_cast<std::size_t>(
                                              text.data() - held.data()))) {
    put_adding_crs<CrRule::NO_LF>(writer, text);
    return;
  }
  put_adding_crs<CrRule::BARE_LF>(writer, text);
}

// Copies `text`, a short text of the tool's, to `out` with a CR before each
// LF, a byte at a time; returns where the copy ends.
static char *copy_text_adding_crs(std::string_view text, char *out) {
  for (char c : text) {
    if (c == '\n') {
      *out++ = '\r';
    }
    *out++ = c;
  }
  return out;
}

void write_held_with(TextWriter &writer, const TextReader &reader,
                     std::string_view block, std::size_t insert_at,
                     std::string_view before, std::string_view text,
                     std::string_view after) {
  std::string_view held = held_text(reader);
  std::size_t size =
      block.size() + text.size() + 2 * (before.size() + after.size());
  // The tool's texts may gain CRs; held bytes in which no LF lacks its CR,
  // and the text put in, which is such bytes or holds no LF, go as they
  // stand.
  if (writer.state == 0 && writer.file && size < DIRECT_WRITE &&
      size + 2 * COPY_SLACK <= WRITE_BUFFER - writer.used &&
      holds_crlf_only(reader,
                      static_cast<std::size_t>(block.data() - held.data()))) {
    char *out = writer.buffer.get() + writer.used;
    copy_bytes(block.data(), insert_at, out);
    out += insert_at;
    out = copy_text_adding_crs(before, out);
    copy_bytes(text.data(), text.size(), out);
    out += text.size();
    out = copy_text_adding_crs(after, out);
    copy_bytes(block.data() + insert_at, block.size() - insert_at, out);
    out += block.size() - insert_at;
    writer.used = static_cast<std::size_t>(out - writer.buffer.get());
    return;
  }
  write_held(writer, reader, block.substr(0, insert_at));
  write_text(writer, before);
  write_held(writer, reader, text);
  write_text(writer, after);
  write_held(writer, reader, block.substr(insert_at));
}

void flush_text_writer(TextWriter &writer) {
  if (!writer.file) {
    return;
  }
  if (writer.state != 0) {
    writer.used = 0;
    return;
  }
  bool written = write_out(writer);
  if (std::fflush(writer.file.get()) != 0 || !written) {
    gain_state(writer.state, writer.mask, STATE_BAD);
  }
}

void close_text_writer(TextWriter &writer) {
  if (!writer.file) {
    return;
  }
  flush_text_writer(writer);
  forget_open_writer(writer);
  writer.buffer.reset();
  writer.descriptor = -1;
  std::FILE *file = writer.file.release();
  if (!has_replacement(writer)) {
    if (std::fclose(file) != 0) {
      gain_state(writer.state, writer.mask, STATE_FAIL);
    }
    return;
  }
  // Only a good output takes the file's place.
  if (writer.state != 0) {
    give_up_output(file, writer.replacement);
    gain_state(writer.state, writer.mask, STATE_FAIL);
    return;
  }
  switch (put_output_in_place(file, writer.replacement, writer.kept_file)) {
  case OutputEnd::IN_PLACE:
    return;
  case OutputEnd::NOT_CLOSED:
    gain_state(writer.state, writer.mask, STATE_FAIL);
    return;
  case OutputEnd::NOT_WRITTEN:
    gain_state(writer.state, writer.mask, STATE_BAD);
    return;
  }
}

void drop_text_writer(TextWriter &writer) {
  if (has_replacement(writer)) {
    abandon_output(writer);
    return;
  }
  if (writer.state == 0 && write_out(writer)) {
    std::fflush(writer.file.get());
  }
}
