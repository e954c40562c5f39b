/*
 * Holds one test that passes whenever run_state.h compiles and links.
 */
#include <gtest/gtest.h>

#include "run_state.h"

TEST(Placeholder, Builds) { SUCCEED(); }
