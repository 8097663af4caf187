// The rewriter's steps done the plain way, with whole-block searches, copies
// and in-place inserts, for the tests to compare the rewriter with.
#include "support/plain_steps.h"

#include "support/line_ends.h"
#include "waypoints/declared_encoding.h"

#include <algorithm>
#include <memory>

static const std::size_t npos = std::string::npos;

bool edit_plainly(std::string &block, const TranslationTable &table) {
  std::size_t s = block.find("<sym>");
  std::size_t e = block.find("</sym>", s == npos ? 4 : s + 5);
  std::size_t w = block.find("</wpt>", e == npos ? 4 : e + 5);
  bool closed = w != npos;
  if (s == npos || e == npos || w == npos) {
    return closed;
  }
  std::string symbol = block.substr(s + 5, e - s - 5);
  if (symbol.find('<') != npos) {
    return closed;
  }
  symbol.erase(0, symbol.find_first_not_of(" \t"));
  symbol.erase(symbol.find_last_not_of(" \t") + 1);
  if (symbol.compare(0, 6, "image/") == 0 && symbol.find(";base64,") != npos) {
    return closed;
  }
  std::string text = symbol;
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[static_cast<std::size_t>(i)].symbol == symbol) {
      text = table.entries[static_cast<std::size_t>(i)].name;
      break;
    }
  }
  std::size_t n = block.substr(0, w).find("<name>");
  if (n != npos) {
    block.insert(n + 6, text + " / ");
  } else {
    block.insert(w, "\n<name>" + text + "</name>");
  }
  return closed;
}

// The first "<wpt" at or after `from` that a blank, tab, CR, LF, ">", "/" or
// the end of the text follows.
static std::size_t find_start(const std::string &text, std::size_t from) {
  for (std::size_t p = text.find("<wpt", from); p != npos;
       p = text.find("<wpt", p + 1)) {
    if (p + 4 == text.size() ||
        std::string(" \t\r\n>/").find(text[p + 4]) != npos) {
      return p;
    }
  }
  return npos;
}

// Tells whether the declaration at the start of `input`, up to its "?>" or
// the next "<" when it begins there, names another encoding than UTF-8.
static bool declares_other_plainly(std::string_view input) {
  std::string text(input.substr(0, input.find('\x1A')));
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (text.compare(start, 5, "<?xml") != 0) {
    return false;
  }
  std::size_t question = text.find("?>", start + 5);
  std::size_t tag = text.find('<', start + 5);
  std::size_t end = question < tag ? question + 2 : tag;
  return declares_other_encoding(text.substr(0, end));
}

// `table` with every name as the file takes it.
static std::unique_ptr<TranslationTable>
plain_names(const TranslationTable &table, bool other_encoding) {
  auto names = std::make_unique<TranslationTable>(table);
  for (int i = 0; i < names->count; ++i) {
    std::string &name = names->entries[static_cast<std::size_t>(i)].name;
    name = name_for_file(name, other_encoding);
  }
  return names;
}

std::string rewrite_plainly(std::string_view input,
                            const TranslationTable &translations) {
  std::unique_ptr<TranslationTable> names =
      plain_names(translations, declares_other_plainly(input));
  const TranslationTable &table = *names;
  std::string pending;
  std::string carry;
  std::string output;
  bool open = false;
  for (std::string_view line : text_lines(input)) {
    pending += std::string(line) + "\n";
    std::size_t p = find_start(pending, open ? 1 : 0);
    if (p == 0) {
      open = true;
      p = find_start(pending, 1);
    }
    if (p != npos) {
      carry = pending.substr(p);
      pending.erase(p);
    }
    bool closed = open && edit_plainly(pending, table);
    if (open && !closed && carry.empty()) {
      continue;
    }
    output += pending;
    pending = carry;
    open = !carry.empty();
    carry.clear();
  }
  // No further line: one cut at a time, every block written.
  while (open) {
    std::size_t p = find_start(pending, 1);
    if (p != npos) {
      carry = pending.substr(p);
      pending.erase(p);
    }
    edit_plainly(pending, table);
    output += pending;
    pending = carry;
    open = !carry.empty();
    carry.clear();
  }
  return crlf(output);
}
