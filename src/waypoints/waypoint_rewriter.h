// The waypoint rewriter: copies a waypoint file and adds each waypoint's
// translated symbol to its name.
#pragma once
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"

// Copies `input` to `output` as its steps, one for each line read, would
// write it, adding to every complete waypoint with a symbol element the
// translation of its symbol, written as the encoding that the file's XML
// declaration names takes it. Text that doesn't fit is copied unchanged;
// nothing is flushed or closed.
void rewrite_waypoints(TextReader &input, TextWriter &output,
                       const TranslationTable &table);
