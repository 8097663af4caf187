// Tests of text_file.
#include <gtest/gtest.h>
