// Runs at the limits: more lines than 16 bits count, a table that
// overflows, includes nested deeper than files may be open, include
// cycles, and a working directory deeper than the system's longest path.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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

// The table overflows at a name in the middle of a line: the listing ends
// with that line as far as it was read, that name and the blank after it.
TEST(Limits, AnOverflowEndsTheListingWhereTheLineWasRead) {
  std::vector<std::string> names;
  std::string source;
  for (int i = 0; i < 40000; i += 8) {
    for (int k = 0; k < 8; ++k) {
      names.push_back("n" + std::to_string(i + k));
      source += names.back() + " ";
    }
    source += "x;\n";
  }
  // The name the table cannot take, its lines' names recorded in turn.
  size_t failing = 0;
  {
    branok_test::TestMachine quiet;
    RunState st(quiet);
    try {
      for (; failing < names.size(); ++failing) {
        put_token(st, names[failing], 1);
        if (failing % 8 == 7) put_token(st, "x", 1);
      }
    } catch (const RunExit&) {
    }
  }
  ASSERT_LT(failing, names.size());
  ASSERT_NE(failing % 8, 0u) << "the name should not begin its line";

  branok_test::TempDir dir;
  dir.write("T.C", source);
  branok_test::TestMachine m;
  ASSERT_EQ(branok_test::run(m, {"T.C", "-o", "out.lst"}), 5);
  EXPECT_NE(m.console_text.find("\nSymbol table overflow\n"), std::string::npos);
  std::string list = dir.read("out.lst");
  std::string last = list.substr(list.rfind('\n') + 1);
  std::string expected;
  for (size_t k = failing - failing % 8; k <= failing; ++k) expected += names[k] + " ";
  ASSERT_GE(last.size(), expected.size());
  EXPECT_EQ(last.substr(last.size() - expected.size()), expected) << last;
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

namespace {

// Makes and enters a chain of directories whose absolute path is longer than
// the system takes in one piece; returns that path.
std::string enter_deep_directory(const std::string& top) {
  std::string path = top;
  for (int i = 0; path.size() < 5040; ++i) {
    std::string part = "level" + std::to_string(i) + "_" + std::string(190, 'd');
    if (mkdir(part.c_str(), 0777) != 0 || chdir(part.c_str()) != 0) return "";
    path += "/" + part;
  }
  return path;
}

std::string write_here(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

}  // namespace

TEST(Limits, AWorkingDirectoryLongerThanPathMaxIsHeldWholeAndItsFilesOpen) {
  branok_test::TempDir top;
  std::string deep = enter_deep_directory(top.path());
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  std::string parent = deep.substr(0, deep.rfind('/'));
  // Beside the deep directory, so reached through the root, not the working directory.
  ASSERT_EQ(mkdir("../Alt", 0777), 0);
  write_here("../Alt/far.c", "int far_v;\n");
  write_here("m.c", "int m_v;\n#include \"Sub/Inc.H\"\n");
  ASSERT_EQ(mkdir("sub", 0777), 0);
  write_here("sub/inc.h", "int inc_v;\n");
  write_here("q", "#qpath1 \"" + parent + "/alt\"\nFAR.C\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shown;  // in the list file for status 0, on the console otherwise
  } cases[] = {
      {{"m.c", "-i", "-o", "x.lst"}, 0, "  " + deep + "/m.c    "},
      {{"m.c", "-i", "-o", "x.lst"}, 0, "inc_v               :    3 "},
      {{"M.C", "-o", "x.lst"}, 0, "  " + deep + "/m.c    "},
      {{"@q", "-o", "x.lst"}, 0, "  " + parent + "/Alt/far.c    "},
      {{"@q", "-o", "x.lst"}, 0, "far_v               :    1 "},
      {{"none.c", "-o", "x.lst"}, 3, "\nUnable to open input file: " + deep + "/none.c\n"},
      {{"m.c", "-e", "-o", deep + "/y.lst"}, 0, "m_v                 :    1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.shown.substr(0, 40));
    unlink("x.lst");
    branok_test::TestMachine m;
    ASSERT_EQ(branok_test::run(m, c.args), c.status) << m.console_text.substr(0, 300);
    std::string list_name = c.args.back() == "x.lst" ? "x.lst" : "y.lst";
    std::string shown = c.status == 0 ? top.read(list_name) : m.console_text;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown.substr(0, 300);
  }
  EXPECT_NE(top.read("BRANOK.LOG").find("Active file - " + deep + "/m.c\n"), std::string::npos);
}
