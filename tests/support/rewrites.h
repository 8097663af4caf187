// The rewriter run on a text, from memory or through a file, for tests.
#pragma once
#include "support/test_files.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_rewriter.h"

#include <cstdio>
#include <string>
#include <string_view>

// The output for `input`, read from memory `block` bytes at a time.
inline std::string rewrite(std::string_view input,
                           const TranslationTable &table,
                           std::size_t block = std::string_view::npos) {
  TextReader reader;
  open_bytes_reader(reader, input, block);
  std::string sink;
  TextWriter writer;
  open_string_writer(writer, sink);
  rewrite_waypoints(reader, writer, table);
  return sink;
}

// The output for `input` read from a file, through the reader's blocks.
inline std::string rewrite_file(const std::string &input,
                                const TranslationTable &table) {
  const std::string path = test_file_path("input.gpx");
  write_file(path, input);
  TextReader reader;
  open_text_reader(reader, path);
  std::string sink;
  TextWriter writer;
  open_string_writer(writer, sink);
  rewrite_waypoints(reader, writer, table);
  close_text_reader(reader);
  std::remove(path.c_str());
  return sink;
}
