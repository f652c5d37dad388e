#include "tests/support/win_gtest.h"
