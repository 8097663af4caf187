// Fuzz target: rewrite_waypoints over in-memory streams, with a table whose
// names are marker texts that the input can't hold, so that the output with
// its insertions removed must equal the input with CR LF line ends, and the
// output must be what the plain steps give, also with names beyond ASCII.
#include "characters/utf8.h"
#include "fuzz_support.h"
#include "support/line_ends.h"
#include "support/plain_steps.h"
#include "support/rewrites.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"
#include "waypoints/declared_encoding.h"
#include "waypoints/waypoint_rewriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

static const std::size_t NOT_FOUND = std::string::npos;
// Markers are runs of this byte around an index; no tag holds it.
static const char MARKER_BYTE = '@';

static std::string join_lines(const std::vector<std::string_view> &lines,
                              std::string_view line_end) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append(line_end);
  }
  return text;
}

static std::string_view trim_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == NOT_FOUND) {
    return {};
  }
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Every text a waypoint's symbol can have: for each "<sym>" of the gathered
// text, the trimmed text up to the first "</sym>" behind it; each once, in
// order of first appearance. A pending block is always a piece of this text.
static std::vector<std::string> symbol_texts(std::string_view text) {
  std::vector<std::string> symbols;
  for (std::size_t s = text.find("<sym>"); s != NOT_FOUND;
       s = text.find("<sym>", s + 1)) {
    std::size_t e = text.find("</sym>", s + 5);
    if (e == NOT_FOUND) {
      break;
    }
    std::string symbol(trim_blanks(text.substr(s + 5, e - s - 5)));
    if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) {
      symbols.push_back(symbol);
    }
  }
  return symbols;
}

static std::size_t longest_run(std::string_view text, char byte) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : text) {
    run = c == byte ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Reads a marker at `at` of `output`: a run of `fence` marker bytes, digits,
// and the same run again. Returns its index and sets `end` behind it.
static std::size_t read_marker(std::string_view output, std::size_t at,
                               std::size_t fence, std::size_t &end) {
  std::size_t digits = output.find_first_not_of(MARKER_BYTE, at);
  require(digits == at + fence, "marker run of the wrong length",
          output.substr(at, 40));
  std::size_t after = output.find_first_not_of("0123456789", digits);
  require(after != NOT_FOUND && after > digits &&
              output.substr(after, fence) == std::string(fence, MARKER_BYTE) &&
              output.substr(after + fence, 1) != std::string(1, MARKER_BYTE),
          "malformed marker", output.substr(at, 40));
  end = after + fence;
  return std::stoul(std::string(output.substr(digits, after - digits)));
}

// Removes every insertion from `output`: "NAME / " right after "<name>", and
// CR LF "<name>NAME</name>" right before "</wpt>". Counts them in `count`.
static std::string remove_insertions(std::string_view output, std::size_t fence,
                                     std::size_t translated,
                                     std::size_t &count) {
  std::string restored;
  const std::string marker_start(fence, MARKER_BYTE);
  std::size_t from = 0;
  for (std::size_t at = output.find(marker_start); at != NOT_FOUND;
       at = output.find(marker_start, from)) {
    restored.append(output.substr(from, at - from));
    std::size_t end = 0;
    std::size_t index = read_marker(output, at, fence, end);
    require(index < translated, "name of a later duplicate symbol used",
            output.substr(at, 40));
    ++count;
    std::string_view head(restored);
    if (output.substr(end, 3) == " / " &&
        head.substr(head.size() - std::min<std::size_t>(head.size(), 6)) ==
            "<name>") {
      from = end + 3;
      continue;
    }
    require(output.substr(end, 13) == "</name></wpt>" && head.size() >= 8 &&
                head.substr(head.size() - 8) == "\r\n<name>",
            "insertion in neither of its two forms",
            output.substr(at < 20 ? 0 : at - 20, 80));
    restored.resize(restored.size() - 8);
    from = end + 7;
  }
  restored.append(output.substr(from));
  return restored;
}

static std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != NOT_FOUND;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Reads the decimal character references of `text` back into UTF-8.
static std::string without_references(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) != "&#") {
      decoded += text[at++];
      continue;
    }
    std::size_t end = text.find(';', at);
    unsigned long c = std::stoul(std::string(text.substr(at + 2, end)));
    if (c < 0x800) {
      decoded += static_cast<char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
      decoded += static_cast<char>(0xE0 | c >> 12);
      decoded += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    } else {
      decoded += static_cast<char>(0xF0 | c >> 18);
      decoded += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      decoded += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    decoded += static_cast<char>(0x80 | (c & 0x3F));
    at = end + 1;
  }
  return decoded;
}

// A text written with character references is ASCII and reads back as the
// text; one left unchanged is not valid UTF-8 or holds no reference to make.
static void check_character_references(std::string_view bytes) {
  std::string referenced = with_character_references(bytes);
  if (referenced == bytes) {
    return;
  }
  require(std::all_of(referenced.begin(), referenced.end(),
                      [](char c) { return (c & 0x80) == 0; }),
          "a character reference text holds non-ASCII bytes", referenced);
  // A text that holds "&#" itself can't be told apart from its references.
  if (bytes.find("&#") == NOT_FOUND) {
    require_equal(without_references(referenced), bytes,
                  "character references don't read back as the text");
  }
}

// A translation name as a file takes it: valid UTF-8 stays as it is, any
// other is Windows-1252, one character a byte; with character references it
// is ASCII and reads back as the UTF-8 form.
static void check_name_for_file(std::string_view bytes) {
  std::string utf8 = name_for_file(bytes, false);
  require(is_valid_utf8(utf8), "a name in UTF-8 is not valid UTF-8", utf8);
  if (is_valid_utf8(bytes)) {
    require_equal(utf8, bytes, "a valid UTF-8 name changed");
  } else {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < utf8.size(); ++characters) {
      std::uint32_t code_point = 0;
      at += decode_utf8(utf8, at, code_point);
    }
    require(characters == bytes.size(),
            "a Windows-1252 name is not one character a byte", utf8);
  }
  require_equal(name_for_file(bytes, true), with_character_references(utf8),
                "a name with references is not its UTF-8 form referenced");
  require(takes_name_as_it_is(bytes, false) == (utf8 == bytes),
          "takes_name_as_it_is disagrees with name_for_file in UTF-8", bytes);
  require(takes_name_as_it_is(bytes, true) ==
              (name_for_file(bytes, true) == bytes),
          "takes_name_as_it_is disagrees with name_for_file", bytes);
}

// `table` with every name behind a character of Windows-1252 or of UTF-8, by
// turns, so that every declaration changes what is inserted.
static std::unique_ptr<TranslationTable>
non_ascii_names(const TranslationTable &table) {
  auto names = std::make_unique<TranslationTable>(table);
  for (int i = 0; i < names->count; ++i) {
    std::string &name = names->entries[static_cast<std::size_t>(i)].name;
    name.insert(0, i % 2 == 0 ? "\xDC" : "\xC3\x9C");
  }
  return names;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  check_character_references(bytes);
  check_name_for_file(bytes);
  std::vector<std::string_view> lines = text_lines(bytes);
  std::string gathered = join_lines(lines, "\n");
  std::vector<std::string> symbols = symbol_texts(gathered);
  if (symbols.size() > static_cast<std::size_t>(MAX_TRANSLATIONS)) {
    return 0;
  }
  // Each symbol gets a marker name; a second entry for the same symbol, with
  // an index behind the first ones, must never be used.
  std::size_t fence = longest_run(bytes, MARKER_BYTE) + 1;
  auto table = std::make_unique<TranslationTable>();
  std::size_t entries = std::min<std::size_t>(
      2 * symbols.size(), static_cast<std::size_t>(MAX_TRANSLATIONS));
  for (std::size_t i = 0; i < entries; ++i) {
    std::string marker(fence, MARKER_BYTE);
    marker += std::to_string(i) + std::string(fence, MARKER_BYTE);
    append_translation(*table,
                       Translation{symbols[i % symbols.size()], marker});
  }

  std::string output = rewrite(bytes, *table, std::string_view::npos);

  std::size_t insertions = 0;
  std::string restored =
      remove_insertions(output, fence, symbols.size(), insertions);
  require_equal(restored, as_written(bytes),
                "output less its insertions differs from the input");
  require(insertions <= count_of(gathered, "<wpt"),
          "more insertions than waypoints", output);
  require_equal(output, rewrite_plainly(bytes, *table),
                "output differs from the plain steps");
  // Names beyond ASCII go in as the file's declaration asks.
  auto non_ascii = non_ascii_names(*table);
  require_equal(rewrite(bytes, *non_ascii, 1 + size % 53),
                rewrite_plainly(bytes, *non_ascii),
                "output with names beyond ASCII differs from the plain steps");
  // The reader's blocks may end anywhere: the size of the input chooses
  // where, so that the fuzzer reaches every split.
  require_equal(rewrite(bytes, *table, 1 + size % 61), output,
                "output differs when the read blocks end elsewhere");
  return 0;
}
