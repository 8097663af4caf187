// Tests of command_line.
#include <gtest/gtest.h>
