// The list file and the log never take the place of an input, whatever name
// reaches the file (a symbolic link, a second hard link): an output that
// would empty an input of the command line, or the other output, is not
// created, and an input that is an open output is not read.  Real files in
// a temporary directory; the printer is off line where the D answer of its
// prompt makes the list file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_machine.h"

namespace {

using branok_test::QuietMachine;
using branok_test::TempDir;

// A printer that is never ready, answered with D.
struct PrinterOff : QuietMachine {
  int printer_status() override { return branok::prn_timeout; }
  int read_key() override { return 'D'; }
};

struct Case {
  const char* what;
  // name -> what it is: "=text" a file, ">target" a symbolic link, "&target"
  // a second hard link; made in this order.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  bool printer_off;
  int status;
  const char* message;  // on the console
};

const std::string source = "int a;\n";

const Case cases[] = {
    {"-o through a symbolic link to the input",
     {{"A.C", "=" + source}, {"L.LST", ">A.C"}},
     {"A.C", "-o", "L.LST"}, false, 1, "\nUnable to create BRANOK list file - L.LST\n"},
    {"-o through a hard link to the queue file",
     {{"A.C", "=" + source}, {"Q", "=A.C\n"}, {"Q.LST", "&Q"}},
     {"@Q", "-o", "Q.LST"}, false, 1, "\nUnable to create BRANOK list file - Q.LST\n"},
    {"-o through a symbolic link to the open log",
     {{"A.C", "=" + source}, {"L.LST", ">BRANOK.LOG"}},
     {"A.C", "-e", "-o", "L.LST"}, false, 1, "\nUnable to create BRANOK list file - L.LST\n"},
    {"-e where BRANOK.LOG is a hard link to the input",
     {{"A.C", "=" + source}, {"BRANOK.LOG", "&A.C"}},
     {"A.C", "-o", "x.lst", "-e"}, false, 9, "\nCannot open BRANOK log file...BRANOK.LOG\n"},
    {"-e where BRANOK.LOG is a symbolic link to the open list file",
     {{"A.C", "=" + source}, {"BRANOK.LOG", ">x.lst"}},
     {"A.C", "-o", "x.lst", "-e"}, false, 9, "\nCannot open BRANOK log file...BRANOK.LOG\n"},
    {"the D answer where BRANOK.LST is a symbolic link to the input: printing goes on",
     {{"A.C", "=" + source}, {"BRANOK.LST", ">A.C"}},
     {"A.C", "-p"}, true, 0, "\nUnable to create BRANOK list file - BRANOK.LST\n"},
    {"the D answer where BRANOK.LST is a hard link to the open log",
     {{"A.C", "=" + source}, {"BRANOK.LOG", "=old"}, {"BRANOK.LST", "&BRANOK.LOG"}},
     {"A.C", "-e", "-p"}, true, 0, "\nUnable to create BRANOK list file - BRANOK.LST\n"},
    {"an input that is the open log through a hard link is not read",
     {{"A.C", "=" + source}, {"BRANOK.LOG", "=old"}, {"L.C", "&BRANOK.LOG"}, {"Q", "=L.C\n"}},
     {"@Q", "-o", "x.lst", "-e"}, false, 3, "\nUnable to open input file: "},
};

TEST(Outputs, AnOutputNeverTakesThePlaceOfAnInput) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& f : c.files) {
      const std::string& how = f.second;
      if (how[0] == '=') {
        dir.write(f.first, how.substr(1));
      } else {
        int made = how[0] == '>' ? symlink(how.c_str() + 1, f.first.c_str())
                                 : link(how.c_str() + 1, f.first.c_str());
        ASSERT_EQ(made, 0) << f.first;
      }
    }
    QuietMachine quiet;
    PrinterOff printer_off;
    QuietMachine& m = c.printer_off ? printer_off : quiet;
    m.cwd = dir.path();
    EXPECT_EQ(branok_test::run(m, c.args), c.status) << m.console_text;
    EXPECT_NE(m.console_text.find(c.message), std::string::npos) << m.console_text;
    EXPECT_EQ(dir.read("A.C"), source) << "the input was overwritten";
    bool log_on = std::find(c.args.begin(), c.args.end(), "-e") != c.args.end();
    if (c.printer_off && log_on) {  // the D answer failed, and the log says so
      EXPECT_NE(dir.read("BRANOK.LOG").find("ID# 103\n"), std::string::npos);
    }
  }
}

}  // namespace
