// Tests of the shipped translation tables, read as the tool reads them.
#include "translation/translation_file.h"

#include "characters/utf8.h"
#include "support/corpus.h"
#include "support/line_ends.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

const char *const SHIPPED_TABLES[] = {"tarnwick.csv", "tarnwick-de.csv"};

// Devices show about the first 20 characters of a name, and the translation
// stands in front of the old name with " / ": a translation of 14 characters
// still leaves a device's own name such as 001 in sight.
constexpr std::size_t MAX_NAME_CHARACTERS = 14;

// The shipped tables name the symbol of at least this share of the corpus's
// waypoints that have one.
constexpr double MIN_CORPUS_COVERAGE = 0.95;

// Symbols that waypoints of the corpus carry and that the shipped tables
// leave as they are, each with the reason.
const char *const UNTRANSLATED_SYMBOLS[][2] = {
    {"None", "a program's word for no symbol at all"},
    {"example sym", "a placeholder of a hand-written test file"},
    {"and sym", "a placeholder of a hand-written test file"},
};

// A shipped table: its bytes, what the reader made of it, and the run log
// lines that the reading wrote.
struct ShippedTable {
  std::string bytes;
  TranslationTable table;
  std::string log;
};

static std::string table_path(const std::string &file_name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/data/" + file_name;
}

static std::string read_bytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

static ShippedTable read_shipped_table(const std::string &file_name) {
  ShippedTable shipped;
  const std::string path = table_path(file_name);
  shipped.bytes = read_bytes(path);
  TextReader reader;
  open_text_reader(reader, path);
  TextWriter log;
  open_string_writer(log, shipped.log);
  shipped.table = read_translation_file(reader, log);
  return shipped;
}

const Translation &entry(const TranslationTable &table, int index) {
  return table.entries[static_cast<std::size_t>(index)];
}

// The symbols that `table` translates.
static std::set<std::string> translated_symbols(const TranslationTable &table) {
  std::set<std::string> symbols;
  for (int i = 0; i < table.count; ++i) {
    symbols.insert(entry(table, i).symbol);
  }
  return symbols;
}

// The number of characters of well-formed UTF-8 text, an entity or character
// reference counting as one; 0 for anything else, such as a Latin-1 byte.
static std::size_t utf8_characters(const std::string &text) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t code_point = 0;
    std::size_t length = decode_utf8(text, i, code_point);
    if (length == 0 || is_surrogate(code_point)) {
      return 0;
    }
    std::size_t reference_end = text.find(';', i);
    if (text[i] == '&' && reference_end != std::string::npos) {
      length = reference_end - i + 1;
    }
    i += length;
    ++characters;
  }
  return characters;
}

// True when `name` can stand in XML text as it is: no "<", and every "&"
// begins an entity or character reference.
static bool is_xml_text(const std::string &name) {
  static const std::regex reference(
      "&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);");
  if (name.find('<') != std::string::npos) {
    return false;
  }
  for (std::size_t i = name.find('&'); i != std::string::npos;
       i = name.find('&', i + 1)) {
    std::smatch match;
    const std::string rest = name.substr(i);
    if (!std::regex_search(rest, match, reference,
                           std::regex_constants::match_continuous)) {
      return false;
    }
  }
  return true;
}

// The symbols of the corpus' symbol list and of its GPX files, and those of
// the list's sections 1 to 4: the names that Garmin devices and programs,
// and geocaching files, write.
struct SymbolList {
  std::set<std::string> all;
  std::vector<std::string> common;
};

// The names of a list of one name a line, "#" beginning a comment line.
static std::vector<std::string> read_names(const std::string &path) {
  std::vector<std::string> names;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] != '#') {
      names.push_back(line);
    }
  }
  return names;
}

// The icon names that a marine chart plotter writes, listed beside this
// test from the plotter's sources.
static std::vector<std::string> marine_icon_names() {
  return read_names(std::string(TARNWICK_SOURCE_DIR) +
                    "/tests/marine_icon_names.txt");
}

static bool read_symbol_list(SymbolList &list) {
  std::ifstream file(corpus_path("symbol-names.txt"));
  if (!file) {
    return false;
  }
  int section = 0;
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("# Section ", 0) == 0) {
      section = std::stoi(line.substr(10));
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    list.all.insert(line);
    if (section >= 1 && section <= 4) {
      list.common.push_back(line);
    }
  }
  return true;
}

// The bytes of every GPX file of the corpus, by file name; empty without
// the corpus.
static std::vector<std::pair<std::string, std::string>> read_corpus_files() {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(
           std::filesystem::u8path(corpus_path("gpx")), error)) {
    if (entry.path().extension() == ".gpx") {
      files.emplace_back(entry.path().filename().u8string(),
                         read_bytes(entry.path().u8string()));
    }
  }
  return files;
}

static std::string trim_blanks(const std::string &text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The texts of the <sym> elements in `gpx`, blanks and tabs around them
// removed, as the tool looks them up.
static std::vector<std::string> symbols_in(const std::string &gpx) {
  std::vector<std::string> symbols;
  for (std::size_t at = gpx.find("<sym>"); at != std::string::npos;
       at = gpx.find("<sym>", at + 5)) {
    std::size_t end = gpx.find("</sym>", at + 5);
    if (end == std::string::npos) {
      break;
    }
    symbols.push_back(trim_blanks(gpx.substr(at + 5, end - at - 5)));
  }
  return symbols;
}

// The symbol texts of the waypoints in `gpx`: a waypoint runs from a "<wpt"
// start tag to the next "</wpt>".
static std::vector<std::string> waypoint_symbols(const std::string &gpx) {
  std::vector<std::string> symbols;
  for (std::size_t at = gpx.find("<wpt"); at != std::string::npos;
       at = gpx.find("<wpt", at + 4)) {
    if (at + 4 < gpx.size() &&
        std::string(" \t\r\n>/").find(gpx[at + 4]) == std::string::npos) {
      continue;
    }
    std::size_t end = gpx.find("</wpt>", at);
    if (end == std::string::npos) {
      break;
    }
    for (const std::string &symbol : symbols_in(gpx.substr(at, end - at))) {
      symbols.push_back(symbol);
    }
  }
  return symbols;
}

static bool is_left_untranslated(const std::string &symbol) {
  for (const auto &untranslated : UNTRANSLATED_SYMBOLS) {
    if (symbol == untranslated[0]) {
      return true;
    }
  }
  return false;
}

TEST(ShippedTables, ReadEveryLineAsOneTranslation) {
  for (const char *file_name : SHIPPED_TABLES) {
    SCOPED_TRACE(file_name);
    ShippedTable shipped = read_shipped_table(file_name);
    ASSERT_FALSE(shipped.bytes.empty()) << table_path(file_name);
    EXPECT_EQ(shipped.log, "Version:2\r\nSeparator: ;\r\n");
    // Every line but comments, the version line and empty lines is meant as
    // a translation; one that the reader skips or splits wrongly is lost.
    int translation_lines = 0;
    for (std::string_view line : text_lines(shipped.bytes)) {
      if (!line.empty() && line[0] != ';' && line != "#Version;2") {
        ++translation_lines;
      }
    }
    EXPECT_GT(shipped.table.count, 300);
    EXPECT_EQ(shipped.table.count, translation_lines);
    // A Ctrl-Z would end the table there.
    EXPECT_EQ(shipped.bytes.find('\x1A'), std::string::npos);
  }
}

TEST(ShippedTables, NamesAreShortUtf8AndSafeInXml) {
  for (const char *file_name : SHIPPED_TABLES) {
    SCOPED_TRACE(file_name);
    ShippedTable shipped = read_shipped_table(file_name);
    for (int i = 0; i < shipped.table.count; ++i) {
      const Translation &translation = entry(shipped.table, i);
      SCOPED_TRACE(translation.symbol + " -> " + translation.name);
      const std::string &name = translation.name;
      EXPECT_TRUE(is_xml_text(name));
      std::size_t characters = utf8_characters(name);
      EXPECT_GE(characters, 1u) << "empty, or not UTF-8";
      EXPECT_LE(characters, MAX_NAME_CHARACTERS);
      // A blank at the end of a name would be kept, unseen, before " / ".
      EXPECT_EQ(name.find_last_not_of(" \t"), name.size() - 1);
    }
  }
}

TEST(ShippedTables, GiveTheSameSymbolsOneNameEach) {
  ShippedTable english = read_shipped_table(SHIPPED_TABLES[0]);
  ShippedTable german = read_shipped_table(SHIPPED_TABLES[1]);
  std::set<std::string> seen;
  for (int i = 0; i < english.table.count; ++i) {
    const std::string &symbol = entry(english.table, i).symbol;
    // A second line for a symbol would never be used.
    EXPECT_TRUE(seen.insert(symbol).second) << symbol;
  }
  ASSERT_EQ(german.table.count, english.table.count);
  for (int i = 0; i < english.table.count; ++i) {
    EXPECT_EQ(entry(german.table, i).symbol, entry(english.table, i).symbol)
        << "entry " << i;
  }
}

TEST(ShippedTables, TranslateTheSymbolsThatDevicesWrite) {
  SymbolList list;
  if (!read_symbol_list(list)) {
    CORPUS_MISSING(corpus_path("symbol-names.txt"));
  }
  ASSERT_GT(list.common.size(), 300u);
  for (const auto &file : read_corpus_files()) {
    for (const std::string &symbol : symbols_in(file.second)) {
      list.all.insert(symbol);
    }
  }
  const std::vector<std::string> marine = marine_icon_names();
  ASSERT_GT(marine.size(), 150u);
  list.all.insert(marine.begin(), marine.end());
  std::vector<std::string> wanted = list.common;
  wanted.insert(wanted.end(), marine.begin(), marine.end());
  for (const char *file_name : SHIPPED_TABLES) {
    SCOPED_TRACE(file_name);
    ShippedTable shipped = read_shipped_table(file_name);
    std::set<std::string> symbols;
    for (int i = 0; i < shipped.table.count; ++i) {
      const std::string &symbol = entry(shipped.table, i).symbol;
      EXPECT_EQ(list.all.count(symbol), 1u) << "not a known symbol: " << symbol;
      symbols.insert(symbol);
    }
    for (const std::string &symbol : wanted) {
      EXPECT_EQ(symbols.count(symbol), 1u) << "no translation: " << symbol;
    }
  }
}

TEST(ShippedTables, TranslateTheSymbolsOfRealWaypoints) {
  const auto files = read_corpus_files();
  if (files.empty()) {
    CORPUS_MISSING(corpus_path("gpx"));
  }
  for (const char *file_name : SHIPPED_TABLES) {
    SCOPED_TRACE(file_name);
    const std::set<std::string> translated =
        translated_symbols(read_shipped_table(file_name).table);
    for (const auto &file : files) {
      SCOPED_TRACE(file.first);
      for (const std::string &symbol : waypoint_symbols(file.second)) {
        EXPECT_TRUE(translated.count(symbol) == 1 ||
                    is_left_untranslated(symbol))
            << "no translation: " << symbol;
      }
    }
  }
}

TEST(ShippedTables, NameTheSymbolsOfAlmostEveryRealWaypoint) {
  const auto files = read_corpus_files();
  if (files.empty()) {
    CORPUS_MISSING(corpus_path("gpx"));
  }
  for (const char *file_name : SHIPPED_TABLES) {
    SCOPED_TRACE(file_name);
    const std::set<std::string> translated =
        translated_symbols(read_shipped_table(file_name).table);
    std::size_t with_symbol = 0;
    std::size_t named = 0;
    for (const auto &file : files) {
      for (const std::string &symbol : waypoint_symbols(file.second)) {
        ++with_symbol;
        named += translated.count(symbol);
      }
    }
    ASSERT_GT(with_symbol, 3000u);
    const double coverage =
        static_cast<double>(named) / static_cast<double>(with_symbol);
    std::cout << file_name << " names the symbol of " << named << " of "
              << with_symbol << " corpus waypoints with one (" << std::fixed
              << std::setprecision(1) << 100 * coverage << " %)\n";
    EXPECT_GE(coverage, MIN_CORPUS_COVERAGE);
  }
}
