// Faults injected through the machine: the heap running out at each table
// allocation, the list file failing at each write and at its close, and a
// log file that cannot be created.  Each run must end with its own status
// and message, and what it leaves behind must be consistent.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/open_fds.h"
#include "run_state.h"
#include "test_machine.h"

namespace {

// A quiet machine with the faults a test asks for.
struct FaultMachine : branok_test::QuietMachine {
  int fail_allocation = 0;  // the allocation that fails, counting from 1; 0 none
  int allocations = 0;
  int fail_write = 0;  // the list-file write that fails, counting from 1; 0 none
  int writes = 0;
  int writes_after_failure = 0;
  bool fail_close = false;
  int closes = 0;

  bool may_allocate() override { return ++allocations != fail_allocation; }

  // Only the list file's writes and close are counted and failed.
  int list_fd = -1;
  int file_create(const std::string& path) override {
    int fd = PosixMachine::file_create(path);
    if (fd >= 0 && path != "BRANOK.LOG") list_fd = fd;
    return fd;
  }

  bool file_write(int fd, const char* data, size_t len) override {
    if (fd != list_fd) return PosixMachine::file_write(fd, data, len);
    ++writes;
    if (fail_write != 0 && writes > fail_write) ++writes_after_failure;
    if (writes == fail_write) return false;
    return branok::write_all(fd, data, len);
  }

  bool file_close(int fd) override {
    if (fd != list_fd) return PosixMachine::file_close(fd);
    ++closes;
    bool ok = close(fd) == 0;
    return ok && !fail_close;
  }
};

// Each test runs in a fresh directory of its own.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/branok-fault-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir("/") == 0) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void remove_outputs() {
    unlink("out.lst");
    unlink("BRANOK.LOG");
  }

  int run(FaultMachine& m, std::vector<std::string> args) {
    m.cwd = dir_;
    args.insert(args.begin(), "branok");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return branok::branok_main(static_cast<int>(args.size()), argv.data(), m);
  }

  std::string dir_;
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The table as the exit prints it, from the list file of a short run: the
// lines between the last page heading (and the empty line under it) and the
// closing form feed.
std::string table_of(const std::string& lst) {
  size_t heading = lst.rfind("\fBRANOK ...   ");
  if (heading == std::string::npos) return "<no table>";
  size_t start = lst.find("\n\n", heading);
  size_t end = lst.find("\n\f", start + 2);
  if (start == std::string::npos || end == std::string::npos) return "<cut table>";
  return lst.substr(start + 2, end - start - 2);
}

// "alpha" takes an identifier block and two reference blocks (six
// occurrences), "beta" one of each, in this order of allocation.
const char* const two_names = "alpha beta alpha\nalpha alpha alpha alpha\n";

struct AllocationCase {
  int status;
  const char* message;
  const char* table;  // what the exit's table holds at that moment
};

const AllocationCase allocation_cases[] = {
    {6, "\nUnable to allocate identifier block\n", ""},
    {7, "\nUnable to allocate reference block\n", "alpha               : \n"},
    {6, "\nUnable to allocate identifier block\n", "alpha               :    1 \n"},
    {7, "\nUnable to allocate reference block\n",
     "alpha               :    1 \nbeta                : \n"},
    {7, "\nUnable to allocate reference block\n",
     "alpha               :    1    1    2    2    2 \nbeta                :    1 \n"},
};

TEST_F(Faults, EveryTableAllocationThatFailsEndsTheRunWithATableAsFarAsItGoes) {
  write_file("T.C", two_names);
  const int count = sizeof allocation_cases / sizeof allocation_cases[0];
  for (int k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    remove_outputs();
    FaultMachine m;
    m.fail_allocation = k;
    int status = run(m, {"T.C", "-e", "-o", "out.lst"});
    if (m.allocations < k) {  // the run never came to the k-th allocation
      EXPECT_EQ(status, 0);
      EXPECT_EQ(k, count + 1);
      break;
    }
    ASSERT_LE(k, count);
    const AllocationCase& c = allocation_cases[k - 1];
    EXPECT_EQ(status, c.status);
    EXPECT_NE(m.console_text.find(c.message), std::string::npos) << m.console_text;
    EXPECT_EQ(m.console_text.find("Allowable Symbols"), std::string::npos) << m.console_text;
    std::string log = read_file("BRANOK.LOG");
    EXPECT_NE(log.find(std::string(c.message) + "BRANOK program data...ID# " +
                       std::to_string(c.status) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("BRANOK program data...ID# 100\n"), std::string::npos) << log;
    EXPECT_EQ(table_of(read_file("out.lst")), c.table);
  }
}

// A source whose list file takes several writes of the output buffer.
std::string long_source() {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "name_" + std::to_string(i) + " = other_" + std::to_string(i % 97) + ";\n";
  return text;
}

void expect_write_error(const FaultMachine& m, int status, bool log_on) {
  const std::string one = "\nWrite error <1> on BRANOK list output file - out.lst\n";
  const std::string three = "\nWrite error <3> on BRANOK list output file - out.lst\n";
  EXPECT_EQ(status, 8);
  if (log_on) {
    bool shown =
        m.console_text.find(one) != std::string::npos || m.console_text.find(three) != std::string::npos;
    EXPECT_TRUE(shown) << m.console_text.substr(m.console_text.size() > 300 ? m.console_text.size() - 300 : 0);
  } else {
    EXPECT_TRUE(ends_with(m.console_text, one) || ends_with(m.console_text, three))
        << m.console_text.substr(m.console_text.size() > 300 ? m.console_text.size() - 300 : 0);
  }
  EXPECT_EQ(m.writes_after_failure, 0);
  EXPECT_EQ(m.closes, 1);
}

TEST_F(Faults, EveryListFileWriteThatFailsEndsTheRunWithStatus8) {
  write_file("T.C", long_source());
  for (bool log_on : {false, true}) {
    int k = 1;
    for (;; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + (log_on ? " with the log" : ""));
      remove_outputs();
      FaultMachine m;
      m.fail_write = k;
      std::vector<std::string> args{"T.C", "-o", "out.lst"};
      if (log_on) args.push_back("-e");
      int status = run(m, args);
      if (m.writes < k) {
        EXPECT_EQ(status, 0);
        break;
      }
      expect_write_error(m, status, log_on);
      if (log_on) {
        std::string log = read_file("BRANOK.LOG");
        EXPECT_NE(log.find(" on BRANOK list output file - out.lst\nBRANOK program data...ID# 8\n"),
                  std::string::npos);
        EXPECT_NE(log.find("BRANOK program data...ID# 100\n"), std::string::npos);
      }
    }
    EXPECT_GT(k, 3) << "the list file should take several writes";
  }
}

// The first write of the list file fails: it would have held the first
// 64 KiB of the listing. The message names what filled the buffer, a
// listed character (1) or a pending line (3), and the screen shows the
// listing up to that character, or up to the start of that line (a line
// prefix, which starts after a line end).
TEST_F(Faults, AFailedWriteStopsTheScreenWhereTheListFileStopped) {
  struct Case {
    const char* what;
    std::string source;
    int location;
  } cases[] = {
      {"one long comment line", "/*" + std::string(70000, 'x') + "*/\n", 1},
      {"empty lines", std::string(10000, '\n'), 3},
      {"short lines", [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "int v" + std::to_string(i % 100) + ";\n";
         return s;
       }(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("T.C", c.source);
    remove_outputs();
    FaultMachine whole;
    ASSERT_EQ(run(whole, {"T.C", "-o", "out.lst"}), 0);
    std::string listing = read_file("out.lst");
    ASSERT_GT(listing.size(), 65536u);

    remove_outputs();
    FaultMachine m;
    m.fail_write = 1;
    EXPECT_EQ(run(m, {"T.C", "-s", "-o", "out.lst"}), 8);
    std::string message = "\nWrite error <" + std::to_string(c.location) +
                          "> on BRANOK list output file - out.lst\n";
    size_t shown = c.location == 1 ? 65535 : listing.rfind('\n', 65535) + 1;
    EXPECT_TRUE(ends_with(m.console_text, listing.substr(0, shown) + message))
        << m.console_text.substr(m.console_text.size() > 200 ? m.console_text.size() - 200 : 0);
    EXPECT_EQ(read_file("out.lst"), "");
  }
}

TEST_F(Faults, AListFileThatFailsToCloseEndsTheRunWithStatus8) {
  write_file("T.C", "int a;\n");
  for (bool log_on : {false, true}) {
    SCOPED_TRACE(log_on ? "with the log" : "without the log");
    remove_outputs();
    FaultMachine m;
    m.fail_close = true;
    std::vector<std::string> args{"T.C", "-o", "out.lst"};
    if (log_on) args.push_back("-e");
    int status = run(m, args);
    EXPECT_EQ(status, 8);
    const std::string message = "\nWrite error <3> on BRANOK list output file - out.lst\n";
    if (log_on) {
      EXPECT_NE(read_file("BRANOK.LOG").find(message + "BRANOK program data...ID# 8\n"),
                std::string::npos);
      EXPECT_NE(m.console_text.find(message), std::string::npos) << m.console_text;
    } else {
      EXPECT_TRUE(ends_with(m.console_text, message)) << m.console_text;
    }
    EXPECT_EQ(m.closes, 1);
  }
}

TEST_F(Faults, ALogFileThatCannotBeCreatedEndsTheRunWithStatus9) {
  write_file("T.C", "int a;\n");
  ASSERT_EQ(mkdir("BRANOK.LOG", 0777), 0);  // a directory cannot be opened for writing
  struct Case {
    std::vector<std::string> args;
    const char* console;
    bool list_file;
  } cases[] = {
      {{"T.C", "-e", "-o", "out.lst"}, "\nCannot open BRANOK log file...BRANOK.LOG\n", false},
      {{"T.C", "-o", "out.lst", "-e"},
       "\nBRANOK ...   v1.0\n\nCannot open BRANOK log file...BRANOK.LOG\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    unlink("out.lst");
    FaultMachine m;
    EXPECT_EQ(run(m, c.args), 9);
    EXPECT_EQ(m.console_text, c.console);
    struct stat st;
    EXPECT_EQ(stat("out.lst", &st) == 0, c.list_file);
    if (c.list_file) {
      EXPECT_EQ(st.st_size, 0);
    }
  }
}

TEST_F(Faults, ARepeatedFileFlagReplacesTheEarlierFileAndLeavesNoDescriptorOpen) {
  write_file("T.C", "int a;\n");
  struct Case {
    std::vector<std::string> args;
    const char* replaced;  // the file the earlier flag made, left empty
    const char* kept;      // the file that gets the output
    const char* kept_tail;
  } cases[] = {
      {{"T.C", "-o", "first.lst", "-o", "second.lst"},
       "first.lst",
       "second.lst",
       "\nUnique    Symbols: 1\n"},
      {{"T.C", "-e", "-o", "out.lst", "-e"}, nullptr, "BRANOK.LOG", "; qfirst 1; file_queue 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    int before = open_descriptor_count();
    FaultMachine m;
    EXPECT_EQ(run(m, c.args), 0);
    EXPECT_EQ(open_descriptor_count(), before);
    if (c.replaced) {
      EXPECT_EQ(read_file(c.replaced), "");
    }
    std::string kept = read_file(c.kept);
    EXPECT_TRUE(ends_with(kept, c.kept_tail)) << kept;
    EXPECT_EQ(kept.find("BRANOK program data"), kept.rfind("BRANOK program data"))
        << "one log record";
  }
}

TEST_F(Faults, ASecondFileFlagThatFailsLeavesTheFirstFileToBeClosedOnceByTheExit) {
  write_file("T.C", "int a;\n");
  for (bool log_on : {false, true}) {
    SCOPED_TRACE(log_on ? "with the log" : "without the log");
    remove_outputs();
    int before = open_descriptor_count();
    FaultMachine m;
    std::vector<std::string> args{"T.C", "-o", "out.lst", "-o", "nodir/x.lst"};
    if (log_on) args.insert(args.begin() + 1, "-e");
    EXPECT_EQ(run(m, args), 1);
    EXPECT_EQ(m.closes, 1);
    EXPECT_EQ(open_descriptor_count(), before);
    std::string lst = read_file("out.lst");
    EXPECT_EQ(lst.empty(), !log_on) << "the exit's table goes to the open list file";
  }
}

}  // namespace
