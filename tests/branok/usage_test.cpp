/*
 * Runs branok_main with nothing but a name in argv and checks status 99 and the printed message.
 */
#include <gtest/gtest.h>

#include "usage.h"

TEST(Usage, NoEntriesEndsWithStatus99) {
  char name[] = "branok";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStdout();
  EXPECT_EQ(branok::branok_main(1, argv), 99);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("There are no option arguments."), std::string::npos);
}
