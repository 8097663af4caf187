// Tests of run_log.
#include <gtest/gtest.h>
