// Tests of the run's abrupt ends: the read error of a mapped file.
#include "text/abrupt_ends.h"

#include "files/mapped_file.h"
#include "support/test_files.h"
#include "text/text_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <unistd.h>

// A mapped file that is cut short faults where its bytes are gone: the run
// ends with the report set ahead and status 1, and what a directly written
// file still held in its buffer is written out.
TEST(SetReadErrorReportDeathTest, EndsTheRunOnAMappedFileCutShort) {
  const std::string path = test_file_path("mapped");
  const std::string written = test_file_path("written");
  const std::size_t size = 2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  write_file(path, std::string(size, 'x'));
  std::remove(written.c_str());
  EXPECT_EXIT(
      {
        std::fclose(stdin);
        TextWriter direct;
        open_text_writer(direct, written);
        write_text(direct, "held\n");
        set_read_error_report("IO-Error with file ios::badbit set \n"
                              "Press Return to exit\n");
        std::FILE *file = std::fopen(path.c_str(), "rb");
        MappedFile mapped;
        map_file(file, size, mapped);
        truncate(path.c_str(), 0);
        std::printf("%d", mapped.start[size - 1]);
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "^IO-Error with file ios::badbit set \nPress Return to exit\n$");
  EXPECT_EQ(read_file(written), "held\r\n");
}
#endif
