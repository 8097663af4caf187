// The rewriter run on a text in memory, for the tests and the fuzz targets.
#pragma once
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"
#include "waypoints/waypoint_rewriter.h"

#include <string>
#include <string_view>

// The output for `input`, read from memory `chunk` bytes at a time, with the
// failure masks that the run driver sets.
inline std::string rewrite(std::string_view input,
                           const TranslationTable &table,
                           std::size_t chunk = std::string_view::npos) {
  TextReader reader;
  open_bytes_reader(reader, input, chunk);
  set_failure_mask(reader, STATE_BAD);
  std::string sink;
  TextWriter writer;
  open_string_writer(writer, sink);
  set_failure_mask(writer, STATE_FAIL | STATE_BAD);
  rewrite_waypoints(reader, writer, table);
  return sink;
}
