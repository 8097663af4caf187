// The rewriter run on a text through a file, for tests.
#pragma once
#include "support/text_copies.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_rewriter.h"

#include <string>

// The output for `input` read from a file, through the reader's chunks, the
// file come the way `source` says: a regular file or a pipe.
inline std::string rewrite_file(const std::string &input,
                                const TranslationTable &table,
                                Source source = Source::REGULAR_FILE) {
  std::string sink;
  with_input(source, input, [&](const std::string &path) {
    TextReader reader;
    open_text_reader(reader, path);
    TextWriter writer;
    open_string_writer(writer, sink);
    rewrite_waypoints(reader, writer, table);
    close_text_reader(reader);
  });
  return sink;
}
