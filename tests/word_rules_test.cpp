#include "word_rules.h"
#include <gtest/gtest.h>
TEST(x, y) {}
