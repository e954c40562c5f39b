// The search for include files that are not where their names say: a
// directory's names are read once in a run, however many names are looked
// for in it regardless of letter case, and what the lister itself makes
// there is seen afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_machine.h"

namespace {

// A directory of 200 files, and a source with 100 includes of files that
// are in none of the places searched, then one whose name is written in
// other letters than the file's.
void make_directory_of_many(fake::FakeMachine& m) {
  m.set_cwd("/w");
  for (int i = 0; i < 200; ++i) m.add_file("/w/inc/file_" + std::to_string(i) + ".h", "int f;\n");
  m.add_file("/w/inc/Found.H", "int found_here;\n");
  std::string source;
  for (int i = 0; i < 100; ++i) source += "#include \"missing_" + std::to_string(i) + ".h\"\n";
  source += "#include \"FOUND.h\"\n";
  m.add_file("/w/inc/main.c", source);
  m.add_file("/w/q", "#qpath1 \"inc\"\nmain.c\n");
  m.add_file("/w/q_c", "#qpath \"inc\"\ninc/main.c\n");
}

}  // namespace

TEST(IncludeSearch, EachDirectoryIsReadOnceInARun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"default mode", {"@q", "-i", "-o", "out.lst"}},
      {"today's C", {"-c", "@q_c", "-i", "-o", "out.lst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakeMachine m;
    make_directory_of_many(m);
    EXPECT_EQ(fake::run(m, c.args), 0) << m.console;
    EXPECT_NE(m.read("/w/out.lst").find("found_here"), std::string::npos);
    EXPECT_NE(m.console.find("missing_99.h"), std::string::npos);
    ASSERT_FALSE(m.directory_reads.empty());
    for (const auto& read : m.directory_reads) EXPECT_EQ(read.second, 1) << read.first;
  }
}

// The names of the directory are read for the input, found regardless of
// case, before the command line's flags make their files; the list file
// made afterwards, and left when a second -o replaces it, is found there
// by an include.
TEST(IncludeSearch, AFileTheListerMadeIsSeenAfterTheDirectoryWasRead) {
  fake::FakeMachine m;
  m.set_cwd("/w");
  m.add_file("/w/t.c", "#include \"A.LST\"\n");
  EXPECT_EQ(fake::run(m, {"/w/T.C", "-i", "-o", "a.lst", "-o", "b.lst"}), 0) << m.console;
  EXPECT_EQ(m.console.find("Unable to open"), std::string::npos) << m.console;
  EXPECT_EQ(m.directory_reads["/w/"], 2);
}
