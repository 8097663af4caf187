// The rewriter's steps done the plain way, with whole-block searches, copies
// and in-place inserts, for the tests to compare the rewriter with.
#pragma once
#include "translation/translation_table.h"

#include <string>
#include <string_view>

// Edits `block`, a pending block that begins with "<wpt", in place, and
// returns whether its waypoint is closed.
bool edit_plainly(std::string &block, const TranslationTable &table);

// Returns the output file that the steps make of `input` with `table`, its
// names taken as the declaration at the start of `input` asks.
std::string rewrite_plainly(std::string_view input,
                            const TranslationTable &table);
