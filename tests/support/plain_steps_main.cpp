// Writes the output file that the plain steps make of a waypoint file with a
// translation table, for the end-to-end cases to compare the tool with.
//
//   tarnwick_plain_steps TABLE INPUT OUTPUT
#include "support/plain_steps.h"
#include "text/text_reader.h"
#include "text/text_writer.h"
#include "translation/translation_file.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: tarnwick_plain_steps TABLE INPUT OUTPUT\n";
    return 2;
  }
  TextReader table_file;
  open_text_reader(table_file, std::string(argv[1]));
  std::string log;
  TextWriter run_log;
  open_string_writer(run_log, log);
  auto table = std::make_unique<TranslationTable>(
      read_translation_file(table_file, run_log));
  std::ifstream input(argv[2], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(input)),
                    std::istreambuf_iterator<char>());
  std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
  output << rewrite_plainly(bytes, *table);
  return output.good() && input.good() ? 0 : 1;
}
