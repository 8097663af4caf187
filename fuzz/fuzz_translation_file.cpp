// Fuzz target: read_translation_file on the input as an in-memory translation
// file, checking the shapes the reader promises for the table and the log.
#include "fuzz_support.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_file.h"
#include "translation/translation_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

static const char VERSION_REPORT[] =
    "the csv-file has a version higher than this program, please update";
static const char CAPACITY_REPORT[] =
    "the csv-file has more than 1000 translations";

static bool is_blank(char byte) {
  return byte == ' ' || byte == '\t';
}

// A symbol never begins or ends with a blank; neither text holds a line feed,
// nor a Ctrl-Z, which ends the file.
static void check_entry(const Translation &entry) {
  const std::string &symbol = entry.symbol;
  require(symbol.empty() || !is_blank(symbol.front()),
          "symbol begins with a blank", symbol);
  require(symbol.empty() || !is_blank(symbol.back()),
          "symbol ends with a blank", symbol);
  require(symbol.find_first_of("\n\x1a") == std::string::npos,
          "symbol holds a line feed or Ctrl-Z", symbol);
  require(entry.name.find_first_of("\n\x1a") == std::string::npos,
          "name holds a line feed or Ctrl-Z", entry.name);
}

static void check_table(const TranslationTable &table) {
  require(table.count >= 0 && table.count <= MAX_TRANSLATIONS,
          "count out of range", std::to_string(table.count));
  for (int i = 0; i < table.count; ++i) {
    check_entry(table.entries[static_cast<std::size_t>(i)]);
  }
  // The slots behind the count stay as the table was created: empty.
  for (int i = table.count; i < MAX_TRANSLATIONS; ++i) {
    const Translation &slot = table.entries[static_cast<std::size_t>(i)];
    if (!slot.symbol.empty() || !slot.name.empty()) {
      report_finding("a slot behind the count is filled", std::to_string(i));
    }
  }
}

// The run log holds nothing, or the two version lines: a version of 0 to 2
// in plain decimal, and the separators ",;" or, after version 2 only, one
// of them.
static void check_log(const std::string &log) {
  if (log.empty()) {
    return;
  }
  static const std::string_view SHAPES[] = {
      "Version:0\r\nSeparator: ,;\r\n", "Version:1\r\nSeparator: ,;\r\n",
      "Version:2\r\nSeparator: ,;\r\n", "Version:2\r\nSeparator: ,\r\n",
      "Version:2\r\nSeparator: ;\r\n"};
  for (std::string_view shape : SHAPES) {
    if (log == shape) {
      return;
    }
  }
  report_finding("run log holds something else than the version lines", log);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char *>(data), size);
  TextReader file;
  set_failure_mask(file, STATE_FAIL | STATE_BAD);
  open_bytes_reader(file, bytes);
  set_failure_mask(file, STATE_BAD);
  std::string log;
  TextWriter run_log;
  open_string_writer(run_log, log);
  // The table is large; the heap keeps it off the fuzzer's stack.
  auto table = std::make_unique<TranslationTable>();
  try {
    *table = read_translation_file(file, run_log);
  } catch (const FatalErrorRaised &raised) {
    require(raised.message == VERSION_REPORT ||
                raised.message == CAPACITY_REPORT,
            "unexpected report", raised.message);
    require(raised.detail1.empty() && raised.detail2.empty(),
            "report with details", raised.detail1 + raised.detail2);
    // A version above 2 ends the run before any version line is logged.
    require(raised.message != VERSION_REPORT || log.empty(),
            "version lines logged for a version above 2", log);
    check_log(log);
    return 0;
  }
  check_table(*table);
  check_log(log);
  return 0;
}
