// Faults injected through the machine: the heap running out at each table
// allocation, the list file failing at each write and at its close, a log
// file that cannot be created or written, and input files whose reading
// fails after their first block.  Each run must end with its own status
// and message, and what it leaves behind must be consistent.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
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

  // Inputs whose path ends in this name fail at their second read, after
  // the first gave what the file holds.
  std::string unreadable;
  std::map<int, int> reads;  // open descriptors of such inputs: reads made
  int input_open(const std::string& path, branok::FileId* id, bool* missing) override {
    int fd = PosixMachine::input_open(path, id, missing);
    bool named = !unreadable.empty() && path.size() >= unreadable.size() &&
                 path.compare(path.size() - unreadable.size(), unreadable.size(), unreadable) == 0;
    if (fd >= 0 && named) reads[fd] = 0;
    return fd;
  }
  long input_read(int fd, unsigned char* buf, size_t len) override {
    auto it = reads.find(fd);
    if (it != reads.end() && ++it->second > 1) return -1;
    return PosixMachine::input_read(fd, buf, len);
  }
  void input_close(int fd) override {
    reads.erase(fd);
    PosixMachine::input_close(fd);
  }

  // The log on a device that is always full: its writes fail as its
  // stream's buffer is written out, at the latest when it is closed.
  bool log_full = false;
  std::FILE* log_create(const std::string& path) override {
    return log_full ? std::fopen("/dev/full", "w") : PosixMachine::log_create(path);
  }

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

// An input that cannot be read to its end is listed as far as it was read,
// then reported and handled as a missing input: status 3 without -g, the
// run going on with -g, a nested file never ending the run.  Queue files
// alike, with -c too.
TEST_F(Faults, AnInputThatCannotBeReadToItsEndIsAMissingInput) {
  write_file("A.C", "int listed_a;\n");
  write_file("B.C", "int listed_b;\n");
  write_file("M.C", "#include \"A.C\"\nint after_include;\n");
  write_file("Q", "B.C\n");
  struct Case {
    std::vector<std::string> args;
    const char* unreadable;
    int status;
    int messages;        // times the message is shown
    const char* listed;  // in the list file
  } cases[] = {
      {{"A.C", "-o", "out.lst"}, "A.C", 3, 2, "listed_a"},
      {{"A.C", "-c", "-o", "out.lst"}, "A.C", 3, 2, "listed_a"},
      {{"A.C", "B.C", "-g", "-o", "out.lst"}, "A.C", 0, 1, "listed_b"},
      {{"A.C", "-e", "-o", "out.lst"}, "A.C", 3, 1, "listed_a"},
      {{"M.C", "-i", "-o", "out.lst"}, "A.C", 0, 1, "after_include"},
      {{"M.C", "-c", "-i", "-o", "out.lst"}, "A.C", 0, 1, "after_include"},
      {{"@Q", "-o", "out.lst"}, "Q", 3, 2, "listed_b"},
      {{"@Q", "-c", "-o", "out.lst"}, "Q", 3, 2, "listed_b"},
      {{"@Q", "A.C", "-g", "-o", "out.lst"}, "Q", 0, 1, "listed_a"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    remove_outputs();
    FaultMachine m;
    m.unreadable = c.unreadable;
    EXPECT_EQ(run(m, c.args), c.status) << m.console_text;
    std::string path = c.unreadable == std::string("Q") ? "Q" : dir_ + "/" + c.unreadable;
    const std::string message = "\nUnable to read input file: " + path + "\n";
    int shown = 0;
    for (size_t at = m.console_text.find(message); at != std::string::npos;
         at = m.console_text.find(message, at + 1))
      ++shown;
    EXPECT_EQ(shown, c.messages) << m.console_text;
    EXPECT_NE(read_file("out.lst").find(c.listed), std::string::npos);
    if (c.args[1] == "-e") {
      EXPECT_NE(read_file("BRANOK.LOG").find(message + "BRANOK program data...ID# 101\n"),
                std::string::npos);
    }
  }
}

// A log that cannot be written ends the run as a list file that cannot:
// status 8 and a message that names the log and the record that failed,
// whether the failure comes with a record of the run or only with the
// closing of the log.  The list file is closed whole either way.
TEST_F(Faults, ALogThatCannotBeWrittenEndsTheRunWithStatus8) {
  write_file("T.C", "int a;\n");
  std::vector<std::string> many_missing{"T.C"};
  for (int i = 0; i < 20; ++i) many_missing.push_back("NONE" + std::to_string(i) + ".C");
  many_missing.insert(many_missing.end(), {"-g", "-e", "-o", "out.lst"});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
    bool whole_run;  // the run went through to its summary
  } cases[] = {
      {"at the closing", {"T.C", "-e", "-o", "out.lst"},
       "\nWrite error <999> on BRANOK log file - BRANOK.LOG\n", true},
      {"with a record of a missing input", many_missing,
       "\nWrite error <101> on BRANOK log file - BRANOK.LOG\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_outputs();
    FaultMachine m;
    m.log_full = true;
    EXPECT_EQ(run(m, c.args), 8);
    EXPECT_NE(m.console_text.find(c.message), std::string::npos) << m.console_text;
    EXPECT_EQ(m.console_text.find("Allowable Symbols") != std::string::npos, c.whole_run)
        << m.console_text;
    EXPECT_EQ(m.closes, 1);
    EXPECT_TRUE(ends_with(read_file("out.lst"), c.whole_run ? "Unique    Symbols: 1\n" : "\n\f"));
  }
}

}  // namespace
