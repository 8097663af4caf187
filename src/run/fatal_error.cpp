// Console reports: the one way a run stops with a message, and the usage text.
#include "run/fatal_error.h"

#include "files/console.h"
#include "run/command_line.h"
#include "text/abrupt_ends.h"

#include <cstdlib>
#include <iostream>
#include <string>

#ifndef TARNWICK_VERSION
#error "TARNWICK_VERSION must name the program's version"
#endif
#ifndef TARNWICK_COPYRIGHT
#error "TARNWICK_COPYRIGHT must give the program's copyright line"
#endif
#ifndef TARNWICK_DOCUMENT_DIR
#error                                                                         \
    "TARNWICK_DOCUMENT_DIR must name the documents' folder, seen from the program's folder"
#endif
#ifndef TARNWICK_LICENSE_FILE
#error "TARNWICK_LICENSE_FILE must name the shipped licence file"
#endif
#ifndef TARNWICK_GERMAN_MANUAL
#error "TARNWICK_GERMAN_MANUAL must name the shipped German manual"
#endif
#ifndef TARNWICK_GERMAN_PAGE
#error "TARNWICK_GERMAN_PAGE must give the German web page, or be empty"
#endif

void fatal_error(const char *message, const char *detail1,
                 const char *detail2) {
  // The files keep what was written to them, even if the console window is
  // closed during the wait.
  flush_open_text_writers();
  write_console(report_text(message, detail1, detail2));
  std::cin.get();
  std::exit(1);
}

// Returns the path of the shipped document `name` as seen from
// `program_path`: in TARNWICK_DOCUMENT_DIR, a folder seen from the program's
// own (or an absolute one), so that it is right wherever the tool was
// installed; the name alone where that is empty, as beside the Windows
// program.
static std::string document_path(const std::string &program_path,
                                 const char *name) {
  const std::string folder = TARNWICK_DOCUMENT_DIR;
  if (folder.empty()) {
    return name;
  }
  return path_from_program(program_path, folder + "/" + name);
}

void print_usage(const std::string &program_path) {
  std::string german_manual = TARNWICK_GERMAN_PAGE;
  if (german_manual.empty()) {
    german_manual = document_path(program_path, TARNWICK_GERMAN_MANUAL);
  }
  write_console(
      "Tarnwick Vers.:" TARNWICK_VERSION "\n\n" TARNWICK_COPYRIGHT "\n"
      "Free software under the MIT License; see the file " +
      document_path(program_path, TARNWICK_LICENSE_FILE) +
      ".\n"
      "It comes with absolutely no warranty.\n"
      "usage: tarnwick [infile] [-i:infile] [-o:outfile] "
      "[-c:configurationfile]\n"
      "This program adds the name of a waypoint symbol to the waypoint name\n"
      "You need to provide at least the path of the original file,\n"
      "either with or without '-i:'\n"
      "If you do not provide a outputfile a '_tnw' will be added to the "
      "infilename.\n"
      "If you do not provide a configurationfile, tarnwick.csv will be used\n"
      "this way you can just drop the infile on the program\n"
      "For more information see the readme.pdf provided\n"
      "Weitere Informationen auf Deutsch: <" +
      german_manual +
      ">\n"
      "example 1: tarnwick example.gpx\n"
      "     example.gpx will be transformed into example_tnw.gpx using "
      "tarnwick.csv\n"
      "example 2: tarnwick -i:example.gpx -o:output.gpx -c:my.csv\n"
      "     example.gpx will be transformed into output.gpx using my.csv\n\n");
}
