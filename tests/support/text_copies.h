// The ways a file's bytes reach a reader in the tests, and what the copy
// through the text-file layer alone (held_copy.h) makes of them.
#pragma once
#include "support/held_copy.h"
#include "support/test_files.h"
#include "text/text_reader.h"
#include "text/text_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

// The ways a file's bytes reach the reader: a regular file, which is mapped
// while a long run of its bytes is held, and on POSIX a pipe, which never
// is.
enum class Source { REGULAR_FILE, PIPE };

inline std::vector<Source> every_source() {
#ifdef _WIN32
  return {Source::REGULAR_FILE};
#else
  return {Source::REGULAR_FILE, Source::PIPE};
#endif
}

// Calls `use` with the path of a file that holds `input`, come the way
// `source` says.
template <class Use>
void with_input(Source source, const std::string &input, Use use) {
  const std::string path = test_file_path("source");
  std::remove(path.c_str());
  if (source == Source::REGULAR_FILE) {
    write_file(path, input);
    use(path);
    return;
  }
#ifndef _WIN32
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  // The pipe takes a few KB at a time, so a thread of its own fills it while
  // the reader reads. A reader that stops early, at a 0x1A, closes the pipe:
  // the feeder's next write then fails instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread feeder([&] {
    int pipe = open(path.c_str(), O_WRONLY);
    for (std::size_t done = 0; pipe >= 0 && done < input.size();) {
      ssize_t written = write(pipe, input.data() + done, input.size() - done);
      if (written <= 0) {
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    close(pipe);
  });
  use(path);
  feeder.join();
  std::remove(path.c_str());
#endif
}

// Returns what copy_held_text writes when it copies `input`, come the way
// `source` says, into a file.
inline std::string copy_held_text_from(Source source,
                                       const std::string &input) {
  const std::string out_path = test_file_path("copy_out");
  with_input(source, input, [&](const std::string &path) {
    TextReader reader;
    open_text_reader(reader, path);
    TextWriter writer;
    open_text_writer(writer, out_path);
    copy_held_text(reader, writer);
    close_text_writer(writer);
  });
  return read_file(out_path);
}
