// Tests of the wide encodings told by a file's first bytes.
#include "characters/wide_encoding.h"

#include "support/visible.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

TEST(WideEncodingOf, TellsEveryWideFormByItsFirstFourBytes) {
  struct Row {
    std::string start;
    WideEncoding expected;
  };
  const std::vector<Row> rows = {
      // Byte order marks, each before a "<".
      {"\xFF\xFE<\0"s, WideEncoding::UTF16},
      {"\xFE\xFF\0<"s, WideEncoding::UTF16},
      {"\xFF\xFE\0\0"s, WideEncoding::UTF32},
      {"\0\0\xFE\xFF"s, WideEncoding::UTF32},
      // A "<" without a mark.
      {"<\0?\0"s, WideEncoding::UTF16},
      {"\0<\0?"s, WideEncoding::UTF16},
      {"<\0\0\0"s, WideEncoding::UTF32},
      {"\0\0\0<"s, WideEncoding::UTF32},
      // Files shorter than four bytes.
      {"\xFF\xFE", WideEncoding::UTF16},
      {"\xFE\xFF", WideEncoding::UTF16},
      {"<\0"s, WideEncoding::UTF16},
      {"\0<"s, WideEncoding::UTF16},
      {"<\0\0"s, WideEncoding::UTF16},
      {"\xFF\xFE\0"s, WideEncoding::UTF16},
      {"\0\0\xFE"s, WideEncoding::NONE},
      {"\0\0\0"s, WideEncoding::NONE},
      {"\xFF", WideEncoding::NONE},
      {"<", WideEncoding::NONE},
      {"", WideEncoding::NONE},
      // 8-bit text, with NUL bytes only later.
      {"<?xm", WideEncoding::NONE},
      {"\xEF\xBB\xBF<", WideEncoding::NONE},
      {"<g\0\0"s, WideEncoding::NONE},
      {"\n<\0\0"s, WideEncoding::NONE},
      {"\xFE\n\xFF\n", WideEncoding::NONE},
      {"\xFF\n<\0"s, WideEncoding::NONE},
      {"\0\0<\0"s, WideEncoding::NONE},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(visible(row.start));
    EXPECT_EQ(wide_encoding_of(row.start), row.expected);
  }
}
