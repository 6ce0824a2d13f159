#include "summary.h"

#include <gtest/gtest.h>
