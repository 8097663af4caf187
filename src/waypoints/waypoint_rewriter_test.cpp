// Tests of waypoint_rewriter.
#include <gtest/gtest.h>
