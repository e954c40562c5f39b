#include <gtest/gtest.h>

#include "rn_main.h"

TEST(Usage, NoWordsEndsWithStatus1) {
  char name[] = "ranfel";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ranfel::ranfel_main(1, argv), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Usage :\n", 0), 0u);
}
