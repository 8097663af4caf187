// Tests of stream states: masks that raise, and the failure texts.
#include "text/stream_state.h"

#include "support/test_files.h"
#include "text/text_reader.h"

#include <gtest/gtest.h>

TEST(SetFailureMask, RaisesAtOnceOnAStateAlreadyHeld) {
  TextReader reader;
  open_text_reader(reader, test_file_path("does-not-exist"));
  EXPECT_THROW(set_failure_mask(reader, STATE_FAIL), StreamFailure);
  EXPECT_NO_THROW(set_failure_mask(reader, STATE_BAD));
}

TEST(FailureText, NamesBadBeforeFail) {
  EXPECT_STREQ(failure_text(StreamFailure{STATE_FAIL}), "ios::failbit set");
  EXPECT_STREQ(failure_text(StreamFailure{STATE_BAD}), "ios::badbit set");
  EXPECT_STREQ(failure_text(StreamFailure{STATE_FAIL | STATE_BAD}),
               "ios::badbit set");
}
