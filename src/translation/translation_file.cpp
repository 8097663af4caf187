// The translation file: comment lines, a version line and lines of a symbol
// and a name.
#include "translation/translation_file.h"

#include "run/fatal_error.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

static constexpr std::string_view BLANKS = " \t";
static constexpr std::string_view DIGITS = "0123456789";
static constexpr std::string_view VERSION_TAG = "#Version";
static constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
static constexpr std::string_view DEFAULT_SEPARATORS = ",;";
static constexpr std::size_t NOT_FOUND = std::string_view::npos;

// A UTF-8 byte order mark in front of the first line is no part of it.
static std::string_view without_byte_order_mark(std::string_view line) {
  if (line.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
    line.remove_prefix(BYTE_ORDER_MARK.size());
  }
  return line;
}

// The first "#Version" of the line begins at position 0 or 1; looking at
// those two places alone keeps a long line from being searched through.
static bool is_version_line(std::string_view line) {
  return line.substr(0, VERSION_TAG.size()) == VERSION_TAG ||
         (!line.empty() && line.substr(1, VERSION_TAG.size()) == VERSION_TAG);
}

static bool is_comment_line(std::string_view line) {
  return line.substr(0, 1) == ";" || line.substr(0, 2) == "\";";
}

// Returns the value of the run of digits at `start`, or 3 for any value
// above 2: leading zeros don't count, and no number is too long.
static int read_version_number(std::string_view line, std::size_t start) {
  int number = 0;
  for (std::size_t i = start; i < line.size(); ++i) {
    if (DIGITS.find(line[i]) == NOT_FOUND) {
      break;
    }
    number = number * 10 + (line[i] - '0');
    if (number > 2) {
      return 3;
    }
  }
  return number;
}

// Writes "Version:" with `version` in decimal and "Separator: " with
// `separators`, one line each, into the run log, and hands them to the
// system at once. The run log never raises.
static void write_version_lines(TextWriter &run_log, int version,
                                const std::string &separators) {
  write_text(run_log, "Version:");
  write_text(run_log, std::to_string(version));
  write_text(run_log, "\nSeparator: ");
  write_text(run_log, separators);
  write_text(run_log, "\n");
  flush_text_writer(run_log);
}

// Takes the version from the first digit of the line. Version 2 narrows the
// separators to the first of them that stands in front of that digit; a
// version above 2 ends the run. A line without a digit changes nothing.
static void read_version_line(std::string_view line, std::string &separators,
                              TextWriter &run_log) {
  std::size_t digit = line.find_first_of(DIGITS);
  if (digit == NOT_FOUND) {
    return;
  }
  int version = read_version_number(line, digit);
  if (version > 2) {
    fatal_error(
        "the csv-file has a version higher than this program, please update",
        "", "");
  }
  if (version == 2) {
    std::size_t separator = line.find_first_of(separators);
    if (separator != NOT_FOUND && separator < digit) {
      separators = std::string(1, line[separator]);
    }
  }
  write_version_lines(run_log, version, separators);
}

// Returns the position of the closing quote at or behind `from`, passing over
// pairs of double quotes; NOT_FOUND when there is none.
static std::size_t find_closing_quote(std::string_view line, std::size_t from) {
  for (;;) {
    std::size_t quote = line.find('"', from);
    if (quote == NOT_FOUND || quote + 1 >= line.size() ||
        line[quote + 1] != '"') {
      return quote;
    }
    from = quote + 2;
  }
}

// Returns the text of a quoted field with every pair of double quotes made
// one.
static std::string collapse_doubled_quotes(std::string_view text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    collapsed += text[i];
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      ++i;
    }
  }
  return collapsed;
}

static void remove_trailing_blanks(std::string &text) {
  std::size_t last = text.find_last_not_of(BLANKS);
  text.erase(last == NOT_FOUND ? 0 : last + 1);
}

// Reads the first field into `symbol` and returns the position of the
// separator behind it; NOT_FOUND when the line has no such field: nothing but
// blanks, no closing quote, or no separator.
static std::size_t read_symbol(std::string_view line,
                               const std::string &separators,
                               std::string &symbol) {
  std::size_t start = line.find_first_not_of(BLANKS);
  if (start == NOT_FOUND) {
    return NOT_FOUND;
  }
  if (line[start] != '"') {
    std::size_t separator = line.find_first_of(separators);
    if (separator == NOT_FOUND) {
      return NOT_FOUND;
    }
    symbol.assign(line.substr(start, separator - start));
    remove_trailing_blanks(symbol);
    return separator;
  }
  // Blanks behind the opening quote are no part of the symbol.
  std::size_t content = line.find_first_not_of(BLANKS, start + 1);
  if (content == NOT_FOUND) {
    return NOT_FOUND;
  }
  std::size_t closing = find_closing_quote(line, content);
  if (closing == NOT_FOUND) {
    return NOT_FOUND;
  }
  // Bytes between the closing quote and the separator are ignored.
  std::size_t separator = line.find_first_of(separators, closing);
  if (separator == NOT_FOUND) {
    return NOT_FOUND;
  }
  symbol = collapse_doubled_quotes(line.substr(content, closing - content));
  remove_trailing_blanks(symbol);
  return separator;
}

// Reads the second field, behind the separator at `separator`, into `name`.
// Returns false when a quoted name has no closing quote.
static bool read_name(std::string_view line, std::size_t separator,
                      const std::string &separators, std::string &name) {
  std::size_t start = line.find_first_not_of(BLANKS, separator + 1);
  if (start == NOT_FOUND) {
    name.clear();
    return true;
  }
  if (line[start] != '"') {
    // Trailing blanks belong to the name; the next separator ends it.
    std::size_t end = line.find_first_of(separators, start);
    name.assign(line.substr(start, end == NOT_FOUND ? NOT_FOUND : end - start));
    return true;
  }
  std::size_t closing = find_closing_quote(line, start + 1);
  if (closing == NOT_FOUND) {
    return false;
  }
  // Blanks inside the quotes belong to the name; the rest of the line is
  // ignored.
  name = collapse_doubled_quotes(line.substr(start + 1, closing - start - 1));
  return true;
}

// Returns the translation of a line of a symbol and a name, or nothing when
// the line doesn't have that shape.
static std::optional<Translation>
read_translation_line(std::string_view line, const std::string &separators) {
  Translation translation;
  std::size_t separator = read_symbol(line, separators, translation.symbol);
  if (separator == NOT_FOUND ||
      !read_name(line, separator, separators, translation.name)) {
    return std::nullopt;
  }
  return translation;
}

TranslationTable read_translation_file(TextReader &translation_file,
                                       TextWriter &run_log) {
  TranslationTable table;
  std::string separators(DEFAULT_SEPARATORS);
  bool version_line_allowed = true;
  bool first_line = true;
  std::string_view line;
  while (read_line(translation_file, line)) {
    if (first_line) {
      line = without_byte_order_mark(line);
      first_line = false;
    }
    // Only the first version line counts, with or without a digit.
    if (version_line_allowed && is_version_line(line)) {
      read_version_line(line, separators, run_log);
      version_line_allowed = false;
      continue;
    }
    if (is_comment_line(line)) {
      continue;
    }
    std::optional<Translation> translation =
        read_translation_line(line, separators);
    // A line that doesn't fit is skipped silently.
    if (!translation) {
      continue;
    }
    if (table.count == MAX_TRANSLATIONS) {
      fatal_error("the csv-file has more than 1000 translations", "", "");
    }
    append_translation(table, std::move(*translation));
  }
  return table;
}
