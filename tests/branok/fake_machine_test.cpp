// The in-memory machine against the real host: the same files and the same
// command line give the same exit status, console, list file and log, so
// that what a fuzz target or test finds on the fake holds for real runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "test_machine.h"

namespace {

// One scenario, built twice from the same data: on disk by make_real and in memory by make_fake.
// Paths in files, links and outputs are relative to the top directory, while those in args are
// relative to w.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // under the top directory; a name ending in '/' is a directory
  // The new name comes first and the existing file second.
  std::vector<std::pair<std::string, std::string>> links;  // second names of files
  std::vector<std::string> args;                          // run from the directory w
  // When this is empty, only the exit status, the console and the open descriptors are checked.
  std::vector<std::string> outputs;                       // files compared after the run
};

// Each case needs at least one file under w/, because directories come into being only from these
// paths and the run starts in w.
const Case cases[] = {
    {"letter case of names and directories, and includes",
     {{"w/T.C", "#include \"inc/A.H\"\n#include <b.h>\nint x;\n"},
      {"w/Inc/a.h", "int a;\n"},
      {"w/B.h", "int b;\n"},
      {"w/b.H", "int b2;\n"}},
     {},
     {"t.c", "-i", "-e", "-o", "out.lst"},
     {"w/out.lst", "w/BRANOK.LOG"}},
    {"a queue with alternate directories, one of them above",
     {{"w/q", "#qpath1 \"alt\"\n#qpath2 <../up/>\nMAIN.C U.C far.c\n"},
      {"w/main.c", "main;\n"},
      {"w/alt/u.c", "u;\n"},
      {"up/Far.C", "far;\n"}},
     {},
     {"@q", "-o", "out.lst", "-e"},
     {"w/out.lst", "w/BRANOK.LOG"}},
    {"missing files, a directory as input, a file in the way of a path",
     {{"w/T.C", "t;\n"}, {"w/d/", ""}},
     {},
     {"none.c", "d", "T.C/x.h", "T.C/", "t.c", "-g", "-o", "out.lst", "-e"},
     {"w/out.lst", "w/BRANOK.LOG"}},
    {"an include cycle through a second name of the file",
     {{"w/T.C", "#include \"g.h\"\n"}, {"w/g.h", "#include \"G2.H\"\ng;\n"}},
     {{"w/g2.h", "w/g.h"}},
     {"T.C", "-i", "-o", "out.lst"},
     {"w/out.lst"}},
    {"a list file that cannot be made: no such directory",
     {{"w/T.C", "t;\n"}},
     {},
     {"T.C", "-e", "-o", "nodir/x.lst"},
     {"w/BRANOK.LOG"}},
    {"a list file that cannot be made: a directory, a name ending in a slash",
     {{"w/T.C", "t;\n"}, {"w/out.lst/", ""}},
     {},
     {"T.C", "-o", "new.lst/", "-o", "out.lst"},
     {}},
    {"a D answer at the printer prompt makes BRANOK.LST",
     {{"w/T.C", "a;\nb;\n"}},
     {},
     {"T.C", "-p", "-e"},
     {"w/BRANOK.LST", "w/BRANOK.LOG"}},
};

void make_real(const std::string& top, const Case& c) {
  for (const auto& f : c.files) {
    std::string path = top + "/" + f.first;
    // Makes each parent in turn, starting past the slash after top: "w/Inc/a.h" gives w, then
    // w/Inc. The result of mkdir is ignored because files share parents, so a directory may
    // already exist.
    for (size_t s = path.find('/', top.size() + 1); s != std::string::npos; s = path.find('/', s + 1))
      mkdir(path.substr(0, s).c_str(), 0777);
    // A name ending in '/' was already made in full by the loop above, as its last slash closes
    // the path.
    if (path.back() != '/') std::ofstream(path, std::ios::binary) << f.second;
  }
  // Links come after all files, since link needs an existing target. It takes the existing name
  // first, hence second before first.
  for (const auto& l : c.links) ASSERT_EQ(link((top + "/" + l.second).c_str(), (top + "/" + l.first).c_str()), 0);
}

void make_fake(fake::FakeMachine& m, const std::string& top, const Case& c) {
  for (const auto& f : c.files) {
    if (f.first.back() == '/') m.add_dir(top + "/" + f.first);
    else m.add_file(top + "/" + f.first, f.second);
  }
  for (const auto& l : c.links) ASSERT_TRUE(m.add_link(top + "/" + l.first, top + "/" + l.second));
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as that would match at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The printer is off line in both, and the key is D.
struct RealHost : branok_test::TestMachine {
  int printer_status() override { return branok::prn_timeout; }
  int read_key() override {
    // The echo belongs to the console text that is later compared with the fake's, so it is added
    // here by hand.
    console_text += 'D';
    return 'D';
  }
  void sleep_ms(long) override {}
};

}  // namespace

TEST(FakeMachine, GivesWhatTheRealHostGives) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    branok_test::TempDir top;
    make_real(top.path(), c);
    ASSERT_EQ(chdir("w"), 0);
    RealHost real;
    int real_status = branok_test::run(real, c.args);
    std::map<std::string, std::string> real_outputs;
    // Read by full path, since the current directory is still w, and before top goes out of scope
    // and the fake runs.
    for (const std::string& out : c.outputs) real_outputs[out] = top.read(top.path() + "/" + out);
    ASSERT_EQ(chdir(".."), 0);

    fake::FakeMachine m;
    const std::string fake_top = "/r";
    m.set_cwd(fake_top + "/w");
    // The listing prints the date, so both machines must have the same one.
    m.date = real.date;
    m.printer_state = branok::prn_timeout;
    // RealHost answers D without end, while this supply is finite, so a case should stay below 100
    // prompts.
    m.keys = std::string(100, 'D');
    make_fake(m, fake_top, c);
    EXPECT_EQ(fake::run(m, c.args), real_status);
    EXPECT_EQ(m.console, replaced(real.console_text, top.path(), fake_top));
    for (const std::string& out : c.outputs) {
      SCOPED_TRACE(out);
      EXPECT_EQ(m.read(fake_top + "/" + out), replaced(real_outputs[out], top.path(), fake_top));
    }
    // Holds for the failing cases too: a run that ends early must still close what it opened.
    EXPECT_EQ(m.open_descriptors(), 0);
  }
}

// Faults the fake injects: each ends the run as the same fault on a real
// host does (the fault tests drive those through the real host).
TEST(FakeMachine, InjectedFaultsEndTheRunWithTheirStatus) {
  struct Fault {
    const char* what;
    // Which write or allocation fails, counted from 1; 0 injects no such fault.
    int write, allocation;
    bool close;
    int status;
    const char* message;
  } faults[] = {
      {"the first write", 1, 0, false, 8, "\nWrite error <3> on BRANOK list output file - out.lst\n"},
      {"the close", 0, 0, true, 8, "\nWrite error <3> on BRANOK list output file - out.lst\n"},
      {"the first table block", 0, 1, false, 6, "\nUnable to allocate identifier block\n"},
      {"the second table block", 0, 2, false, 7, "\nUnable to allocate reference block\n"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    fake::FakeMachine m;
    m.add_file("T.C", "int a;\n");
    // Must match the name given to -o below, so that the write and close faults hit the list file.
    m.fault_path = "out.lst";
    m.fault_write = f.write;
    m.fault_close = f.close;
    m.fail_allocation = f.allocation;
    EXPECT_EQ(fake::run(m, {"T.C", "-o", "out.lst"}), f.status);
    // Only the fault's own message is looked for; the whole console is shown if it is absent.
    EXPECT_NE(m.console.find(f.message), std::string::npos) << m.console;
    EXPECT_EQ(m.open_descriptors(), 0);
  }
}
