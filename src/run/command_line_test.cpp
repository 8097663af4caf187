// Tests of the command line and the paths derived from it.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(DeriveOutputPath, PutsTnwGpxInPlaceOfTheExtension) {
  struct Row {
    std::string input;
    std::string output;
  };
  const std::vector<Row> rows = {
      {"C:\\gps\\tour.gpx", "C:\\gps\\tour_tnw.gpx"},
      {"tour.GPX", "tour_tnw.gpx"},
      {"tour.xml", "tour_tnw.gpx"},
      {"a.b.gpx", "a.b_tnw.gpx"},
      {"tour.", "tour_tnw.gpx"},
      {"tour", "tour_tnw"},
      {".gpx", ".gpx_tnw"},
      {".\\tour", ".\\tour_tnw"},
      // A "." in a folder's name, or one that begins the file name, is no
      // extension.
      {"..\\tour", "..\\tour_tnw"},
      {"C:\\gps.old\\tour", "C:\\gps.old\\tour_tnw"},
      {"C:\\gps.old\\tour.gpx", "C:\\gps.old\\tour_tnw.gpx"},
      {"C:\\max.mustermann\\Tour vom Samstag",
       "C:\\max.mustermann\\Tour vom Samstag_tnw"},
      {"C:\\gps\\.hidden", "C:\\gps\\.hidden_tnw"},
      {"C:\\gps\\.hidden.gpx", "C:\\gps\\.hidden_tnw.gpx"},
      {"a.b\\", "a.b\\_tnw"},
#ifdef _WIN32
      // Only the backslash separates folders, as for the defaults.
      {"gps.old/tour", "gps_tnw.gpx"},
#else
      {"gps.old/tour", "gps.old/tour_tnw"},
      {"/home/me/tour.gpx", "/home/me/tour_tnw.gpx"},
      {"/home/me.old/.tour", "/home/me.old/.tour_tnw"},
#endif
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(derive_output_path(row.input), row.output);
  }
}

TEST(PathBesideProgram, KeepsTheProgramsDirectory) {
  struct Row {
    std::string program;
    std::string result;
  };
  const std::vector<Row> rows = {
      {"C:\\Tools\\prog.exe", "C:\\Tools\\tarnwick.csv"},
      {"prog", "tarnwick.csv"},
      {"C:\\Tools\\", "C:\\Tools\\tarnwick.csv"},
      {"", "tarnwick.csv"},
#ifdef _WIN32
      // Only the backslash separates directories in a Windows program path.
      {"./bin/prog", "tarnwick.csv"},
      {"C:\\Tools/bin/prog", "C:\\tarnwick.csv"},
#else
      {"./bin/prog", "./bin/tarnwick.csv"},
      {"/opt/tools\\x/prog", "/opt/tools\\x/tarnwick.csv"},
      {"/opt/a/b\\prog", "/opt/a/b\\tarnwick.csv"},
#endif
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.program);
    EXPECT_EQ(path_beside_program(row.program, "tarnwick.csv"), row.result);
  }
}

TEST(PathFromProgram, ClimbsFromTheProgramsFolder) {
  struct Row {
    std::string program;
    std::string relative;
    std::string result;
  };
  const std::vector<Row> rows = {
      {"tarnwick", "../../share/LICENSE", "../../share/LICENSE"},
      {"C:\\Tools\\tarnwick.exe", "../doc/LICENSE.txt",
       "C:\\Tools\\../doc/LICENSE.txt"},
#ifndef _WIN32
      {"/usr/local/libexec/tarnwick/tarnwick",
       "../../share/doc/tarnwick/LICENSE",
       "/usr/local/share/doc/tarnwick/LICENSE"},
      {"/home/kim/.local/libexec/tarnwick/tarnwick",
       "../../share/doc/tarnwick/liesmich.txt",
       "/home/kim/.local/share/doc/tarnwick/liesmich.txt"},
      {"/opt/t/lib/tarnwick", "../share/LICENSE", "/opt/t/share/LICENSE"},
      {"/opt/t/tarnwick", "doc/LICENSE", "/opt/t/doc/LICENSE"},
      {"/opt/t/tarnwick", "/usr/share/doc/tarnwick/LICENSE",
       "/usr/share/doc/tarnwick/LICENSE"},
      // A "../" stays where the folder has no name of its own to take off.
      {"bin/tarnwick", "../../share/LICENSE", "../share/LICENSE"},
      {"/tarnwick", "../share/LICENSE", "/../share/LICENSE"},
      {"/opt/x/tarnwick", "../../../share/LICENSE", "/../share/LICENSE"},
      {"./tarnwick", "../share/LICENSE", "./../share/LICENSE"},
      {"a/../tarnwick", "../share/LICENSE", "a/../../share/LICENSE"},
      {"/opt//tarnwick", "../../share/LICENSE", "/opt//../../share/LICENSE"},
      // A backslash may belong to a folder's name.
      {"/opt/a\\b/tarnwick", "../share/LICENSE", "/opt/share/LICENSE"},
      {"/opt/a\\tarnwick", "../share/LICENSE", "/opt/a\\../share/LICENSE"},
#endif
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.program + " " + row.relative);
    EXPECT_EQ(path_from_program(row.program, row.relative), row.result);
  }
}

TEST(ReadCommandLine, TakesPathsFromArgumentsAndDefaults) {
  struct Row {
    std::vector<std::string> arguments;
    RunPaths paths;
  };
  const std::string conf = "C:\\T\\tarnwick.csv";
  const std::string log = "C:\\T\\tarnwick.log";
  const std::vector<Row> rows = {
      {{"tour.gpx"}, {"tour.gpx", "tour_tnw.gpx", conf, log}},
      {{"-i:tour.gpx"}, {"tour.gpx", "tour_tnw.gpx", conf, log}},
      {{"-I:tour.gpx", "-O:out.gpx", "-C:my.csv"},
       {"tour.gpx", "out.gpx", "my.csv", log}},
      {{"-c:my.csv", "t.gpx"}, {"t.gpx", "t_tnw.gpx", "my.csv", log}},
      {{"-i=tour.gpx"}, {"tour.gpx", "tour_tnw.gpx", conf, log}},
      {{"-itour.gpx"}, {"our.gpx", "our_tnw.gpx", conf, log}},
      {{"first.gpx", "second.gpx"},
       {"second.gpx", "second_tnw.gpx", conf, log}},
      {{"-i:first.gpx", "bare.gpx"}, {"bare.gpx", "bare_tnw.gpx", conf, log}},
      {{"bare.gpx", "-i:last.gpx"}, {"last.gpx", "last_tnw.gpx", conf, log}},
      {{"-i:-list.gpx"}, {"-list.gpx", "-list_tnw.gpx", conf, log}},
      {{"t.gpx", "-o:"}, {"t.gpx", "t_tnw.gpx", conf, log}},
      {{"t.gpx", "-o"}, {"t.gpx", "t_tnw.gpx", conf, log}},
      // An option letter alone takes the next argument whole as its value.
      {{"tour.gpx", "-o", "out.gpx"}, {"tour.gpx", "out.gpx", conf, log}},
      {{"-i", "tour.gpx"}, {"tour.gpx", "tour_tnw.gpx", conf, log}},
      {{"-I", "t.gpx", "-O", "o.gpx", "-C", "my.csv"},
       {"t.gpx", "o.gpx", "my.csv", log}},
      {{"-c", "tarnwick-de.csv", "t.gpx"},
       {"t.gpx", "t_tnw.gpx", "tarnwick-de.csv", log}},
      {{"-i", "-list.gpx"}, {"-list.gpx", "-list_tnw.gpx", conf, log}},
      {{"-o", "-x", "t.gpx"}, {"t.gpx", "-x", conf, log}},
      {{"-o", "-c", "t.gpx"}, {"t.gpx", "-c", conf, log}},
      {{"-c", "-i:t.gpx", "a.gpx"}, {"a.gpx", "a_tnw.gpx", "-i:t.gpx", log}},
      {{"-i", "", "t.gpx"}, {"t.gpx", "t_tnw.gpx", conf, log}},
      {{"t.gpx", "-o", ""}, {"t.gpx", "t_tnw.gpx", conf, log}},
      {{"t.gpx", "-c", ""}, {"t.gpx", "t_tnw.gpx", "", log}},
      {{"-o", "my out.gpx", "t.gpx"}, {"t.gpx", "my out.gpx", conf, log}},
      {{"-i:a.gpx", "-o", "o.gpx", "-c:my.csv"},
       {"a.gpx", "o.gpx", "my.csv", log}},
      {{"-o", "a.gpx", "t.gpx", "-o:b.gpx"}, {"t.gpx", "b.gpx", conf, log}},
      {{"-o:a.gpx", "t.gpx", "-o", "b.gpx"}, {"t.gpx", "b.gpx", conf, log}},
      {{"-i", "a.gpx", "b.gpx"}, {"b.gpx", "b_tnw.gpx", conf, log}},
      {{"b.gpx", "-i", "a.gpx"}, {"a.gpx", "a_tnw.gpx", conf, log}},
      {{"t.gpx", "-o:a.gpx", "-o:b.gpx"}, {"t.gpx", "b.gpx", conf, log}},
      {{"t.gpx", "-c:"}, {"t.gpx", "t_tnw.gpx", "", log}},
      {{"t.gpx", "-C"}, {"t.gpx", "t_tnw.gpx", "", log}},
      {{"-i:my tour.gpx"}, {"my tour.gpx", "my tour_tnw.gpx", conf, log}},
      {{"", "t.gpx"}, {"t.gpx", "t_tnw.gpx", conf, log}},
  };
  for (const Row &row : rows) {
    std::vector<std::string> arguments = {"C:\\T\\tarnwick.exe"};
    arguments.insert(arguments.end(), row.arguments.begin(),
                     row.arguments.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    RunPaths paths = read_command_line(arguments);
    EXPECT_EQ(paths.input_path, row.paths.input_path);
    EXPECT_EQ(paths.output_path, row.paths.output_path);
    EXPECT_EQ(paths.configuration_path, row.paths.configuration_path);
    EXPECT_EQ(paths.log_path, row.paths.log_path);
  }
}

// The report as a pattern; a Windows console may end its lines with CR LF.
static std::string report_pattern(const std::string &report) {
  std::string pattern;
  for (char c : report) {
    pattern += c == '\n' ? std::string("\r?\n") : std::string(1, c);
  }
  return pattern;
}

TEST(ReadCommandLineDeathTest, RejectsUnusableCommandLines) {
  struct Row {
    std::vector<std::string> arguments;
    std::string report;
  };
  const std::vector<Row> rows = {
      {{}, "\n\ntoo few arguments  \nPress Return to exit\n$"},
      {{"-o:out.gpx"}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"-i"}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"-i:"}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{""}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"-x:tour.gpx"}, "^unknown parameter -x:tour.gpx \nPress Return"},
      {{"-"}, "^unknown parameter - \nPress Return"},
      {{"tour.gpx", "-h"}, "^unknown parameter -h \nPress Return"},
      {{"-\xc3\xa9:x"}, "^unknown parameter -\xc3\xa9:x \nPress Return"},
      {{"-x:a", "-y:b"}, "^unknown parameter -x:a \nPress Return to exit\n$"},
      // The value of an option letter alone is never read as an option.
      {{"-o", "-x"}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"-c", "-h", "-i"}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"tour.gpx", "-i", ""}, "\n\nNo source file  \nPress Return to exit\n$"},
      {{"t.gpx", "-o", "o.gpx", "-x"}, "^unknown parameter -x \nPress Return"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> arguments = {"tarnwick"};
    arguments.insert(arguments.end(), row.arguments.begin(),
                     row.arguments.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EXIT(
        {
          std::fclose(stdin);
          read_command_line(arguments);
        },
        testing::ExitedWithCode(1), report_pattern(row.report));
  }
}
