// Tests of translation_file.
#include <gtest/gtest.h>
