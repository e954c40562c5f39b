// Runs at the limits: more lines than 16 bits count, includes nested deeper
// than files may be open, and include cycles.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

TEST(Limits, LineNumbersBeyond32767StayRight) {
  branok_test::TempDir dir;
  std::string source = "first;\n" + std::string(40000, '\n') + "last;\n";
  dir.write("T.C", source);
  branok_test::TestMachine m;
  ASSERT_EQ(branok_test::run(m, {"T.C", "-o", "out.lst"}), 0);
  std::string list = dir.read("out.lst");
  EXPECT_NE(list.find("\n40002 40002: last;\n"), std::string::npos);
  EXPECT_NE(list.find("\nfirst               :    1 \n"), std::string::npos);
  EXPECT_NE(list.find("\nlast                : 40002 \n"), std::string::npos);
  EXPECT_NE(m.console_text.find("\n<39961> "), std::string::npos);
}

TEST(Limits, AnIncludeNestedBeyond64OpenFilesIsNotFound) {
  branok_test::TempDir dir;
  dir.write("T.C", "#include \"f1.h\"\n");
  for (int i = 1; i <= 70; ++i)
    dir.write("f" + std::to_string(i) + ".h",
              "n" + std::to_string(i) + ";\n#include \"f" + std::to_string(i + 1) + ".h\"\n");
  branok_test::TestMachine m;
  ASSERT_EQ(branok_test::run(m, {"T.C", "-i", "-o", "out.lst"}), 0);
  std::string not_found = "\nUnable to open input file: " + dir.path() + "/f64.h\n";
  EXPECT_NE(m.console_text.find(not_found), std::string::npos);
  EXPECT_EQ(m.console_text.find("Unable to open", m.console_text.find(not_found) + not_found.size()), std::string::npos);
  std::string list = dir.read("out.lst");
  EXPECT_NE(list.find("\nn63                 :"), std::string::npos);
  EXPECT_EQ(list.find("\nn64 "), std::string::npos);
  EXPECT_NE(list.find("\nf64.h               :"), std::string::npos);
}

TEST(Limits, AHeaderThatIncludesItselfTwiceEndsQuickly) {
  branok_test::TempDir dir;
  dir.write("T.C", "#include \"g.h\"\n");
  dir.write("g.h", "#include \"g.h\"\n#include \"g.h\"\nv;\n");
  branok_test::TestMachine m;
  ASSERT_EQ(branok_test::run(m, {"T.C", "-i", "-o", "out.lst"}), 0);
  std::string list = dir.read("out.lst");
  EXPECT_NE(list.find("\ng.h                 :    2    4    1 \n"), std::string::npos) << list;
  EXPECT_NE(list.find("\nv                   :    6 \n"), std::string::npos) << list;
  EXPECT_EQ(m.console_text.find("Unable"), std::string::npos);
}
