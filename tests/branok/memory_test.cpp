// The heap running out anywhere in a run: this binary's operator new fails
// at the N-th allocation of a run (and, in a second pass, at every one from
// the N-th on, as when memory is used up), for every N of command lines that
// reach every kind of allocation the lister makes and end normally or by
// each fatal end. Each run must end with the status and message of the
// allocation that failed (6 or 7), the list file and the log closed, nothing
// left open, the exit as complete as the case allows, and no exit asking
// for memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "../common/open_fds.h"
#include "run_state.h"
#include "test_machine.h"

namespace {

// The allocations of one run, counted while the injector is armed.
struct Injector {
  bool armed = false;
  bool from_then_on = false;  // every allocation from fail_at on fails
  long count = 0;
  long fail_at = 0;     // 0: none fails
  bool failed = false;  // the first failed request:
  bool failed_nothrow = false;
  size_t failed_size = 0;
  long asked_in_exit = 0;  // requests made while the run's exit was running
};

Injector injector;
const branok::RunState* running = nullptr;

bool refuse(size_t size, bool nothrow) {
  if (!injector.armed) return false;
  ++injector.count;
  if (running && running->exiting) ++injector.asked_in_exit;
  bool fail =
      injector.fail_at != 0 && (injector.count == injector.fail_at ||
                                (injector.from_then_on && injector.count > injector.fail_at));
  if (fail && !injector.failed) {
    injector.failed = true;
    injector.failed_nothrow = nothrow;
    injector.failed_size = size;
  }
  return fail;
}

void* allocate(size_t size) {
  if (refuse(size, false)) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocate_nothrow(size_t size) noexcept {
  if (refuse(size, true)) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// The console goes to room taken before the run, so that the machine itself
// never allocates; the working directory is a string, as the real one's is.
struct MemoryMachine : branok_test::QuietMachine {
  MemoryMachine() { console_text.reserve(1 << 20); }
};

// Long names for the headings: a working directory, a queue file and a
// nested source, each taking a heading past the room the one before had.
const std::string long_dir = "dir_" + std::string(240, 'd');
const std::string queue_name = "queue_" + std::string(200, 'q') + ".lst";
const std::string part_dir = "sub_" + std::string(240, 's');
const std::string part_name =
    part_dir + "/" + part_dir + "/" + part_dir + "/part_" + std::string(240, 'p') + ".c";

// A queue with an alternate directory, sources with includes that are found
// as written, found regardless of case, found in the alternate directory
// and not found at all, a nested source that changes the headings' name, a
// page break, rows wrapped at a narrow margin, names with more than five
// references, and names enough for the table's blocks to come from several
// chunks; the table fits on one page.
void write_fixture() {
  auto write = [](const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  };
  write(queue_name, "#qpath1 \"lib\"\nmain.c\nutil.c\n");
  std::string main_c = "#include \"defs.h\"\n#include <STDIO.H>\n#include <missing.h>\n";
  main_c += "#include \"" + part_name + "\"\n";
  for (int i = 0; i < 8; ++i) main_c += "count = count + item_" + std::to_string(i % 3) + ";\n";
  for (int i = 0; i < 24; ++i) main_c += "int extra_" + std::to_string(i) + ";\n";
  for (int i = 0; i < 60; ++i) main_c += "/* a line without names */\n";
  main_c += "char *s = \"a string that is long enough to be wrapped at the margin\";\n";
  write("main.c", main_c);
  write("defs.h", "extern int count;\nint item_0, item_1, item_2;\n");
  write("stdio.h", "int printf(const char *format, ...);\n");
  write("bad.c", "int a;\n#include stdio.h\n");
  std::string sub = part_dir;
  if (mkdir("lib", 0777) != 0 || mkdir(sub.c_str(), 0777) != 0) return;
  for (int i = 0; i < 2; ++i)
    if (mkdir((sub += "/" + part_dir).c_str(), 0777) != 0) return;
  write("lib/util.c", "#include \"util.h\"\nint util(void) { return count; }\n");
  write("lib/util.h", "int util(void);\n");
  write(part_name, "int part_of_main;\n");
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Outcome {
  int status;
  std::string console, lst, log;
  bool lst_made, log_made;
};

// Command lines that end normally and by each fatal end the fixture has.
struct Case {
  std::vector<std::string> args;  // the log flag goes before the first flag
  int status;
};

const Case cases[] = {
    {{"@" + queue_name, "-i", "-w", "48", "-o", "out.lst"}, 0},
    {{"main.c", "-o", "out.lst", "-o", "nodir/x.lst"}, 1},
    {{"@nothing.q", "-o", "out.lst"}, 2},
    {{"main.c", "nothing.c", "-i", "-o", "out.lst"}, 3},
    {{"bad.c", "-o", "out.lst"}, 4},
    {{"main.c", "-o", "out.lst", "-x"}, 99},
};

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/branok-memory-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    top_ = templ;
    dir_ = top_ + "/" + long_dir;
    ASSERT_EQ(mkdir(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    write_fixture();
  }
  void TearDown() override {
    if (chdir("/") == 0) std::system(("rm -rf '" + top_ + "'").c_str());
  }

  // One run with the injector armed: allocation fail_at fails (0: none).
  Outcome run(std::vector<std::string> args, long fail_at, bool from_then_on) {
    unlink("out.lst");
    unlink("BRANOK.LOG");
    args.insert(args.begin(), "branok");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    MemoryMachine m;
    m.cwd = dir_;
    size_t console_room = m.console_text.capacity();
    injector = Injector{};
    injector.fail_at = fail_at;
    injector.from_then_on = from_then_on;
    injector.armed = true;
    int status;
    {
      branok::RunState st(m);
      running = &st;
      status = branok::run_branok(st, static_cast<int>(args.size()), argv.data());
      running = nullptr;
    }
    injector.armed = false;
    EXPECT_EQ(m.console_text.capacity(), console_room) << "the test's console ran out of room";
    return Outcome{status,
                   m.console_text,
                   read_file("out.lst"),
                   read_file("BRANOK.LOG"),
                   exists("out.lst"),
                   exists("BRANOK.LOG")};
  }

  // Every allocation of the run made to fail in turn. No exit, the run's
  // own or one for want of memory, ever asks for memory.
  void every_allocation(const std::vector<std::string>& args, int status, bool from_then_on) {
    Outcome reference = run(args, 0, false);
    ASSERT_EQ(reference.status, status) << reference.console;
    EXPECT_EQ(injector.asked_in_exit, 0) << "the exit asked for memory";
    long total = injector.count;
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
      int before = open_descriptor_count();
      Outcome o = run(args, n, from_then_on);
      EXPECT_EQ(open_descriptor_count(), before) << "a file was left open";
      ASSERT_TRUE(injector.failed);
      EXPECT_EQ(injector.asked_in_exit, 0) << "the exit asked for memory";
      expect_failure_end(o, reference);
      if (o.status >= 0 && o.status < 8) ++ended_by_[o.status];
      if (::testing::Test::HasFailure()) return;  // one picture of the first failure
    }
  }

  // Every command line of the table, every allocation of each.
  void every_case(bool log_on, bool from_then_on) {
    for (const Case& c : cases) {
      std::vector<std::string> args = c.args;
      auto first_flag =
          std::find_if(args.begin(), args.end(), [](const std::string& a) { return a[0] == '-'; });
      if (log_on) args.insert(first_flag, "-e");
      SCOPED_TRACE(args[0] + (log_on ? " with the log" : ""));
      every_allocation(args, c.status, from_then_on);
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(ended_by_[6], 10);
    EXPECT_GT(ended_by_[7], 100);
  }

  // A chunk of the table's blocks: a power of two of them, up to the most.
  static bool chunk_of(size_t size, size_t block) {
    for (size_t n = 1; n <= branok::table_chunk_max; n *= 2)
      if (size == n * block) return true;
    return false;
  }

  void expect_failure_end(const Outcome& o, const Outcome& reference) {
    int status = 7;
    std::string message = "\nOut of memory\n";
    if (injector.failed_nothrow && chunk_of(injector.failed_size, sizeof(branok::id_blk))) {
      status = 6;
      message = "\nUnable to allocate identifier block\n";
    } else if (injector.failed_nothrow && chunk_of(injector.failed_size, sizeof(branok::rf_blk))) {
      message = "\nUnable to allocate reference block\n";
    }
    ASSERT_EQ(o.status, status) << o.console;
    if (!o.log_made) {
      // No exit table: what the list file has is the listing so far.
      EXPECT_TRUE(ends_with(o.console, message)) << o.console;
      EXPECT_EQ(reference.lst.compare(0, o.lst.size(), o.lst), 0) << o.lst;
      return;
    }
    EXPECT_TRUE(
        ends_with(o.console, message + "\nWriting Cross Reference Table... Please Wait...\n"))
        << o.console;
    std::string record = message + "BRANOK program data...ID# " + std::to_string(status) + "\n";
    EXPECT_NE(o.log.find(record), std::string::npos) << o.log;
    size_t last = o.log.rfind("BRANOK program data...ID# ");
    EXPECT_EQ(o.log.compare(last, 30, "BRANOK program data...ID# 100\n"), 0) << o.log;
    EXPECT_TRUE(ends_with(o.log, "; file_queue 0\n") || ends_with(o.log, "; file_queue 1\n"))
        << o.log;
    if (o.lst_made) {
      EXPECT_EQ(table_entries(o.lst), chained_count(o.log)) << "the exit's table is cut:\n"
                                                            << o.lst;
    }
  }

  // The entries of the table after the list file's last heading: each has
  // its name field, padded to at least one blank, and a colon. (An exit
  // while an include name is read prints the table with the echo off, so
  // without line ends.)
  static int table_entries(const std::string& lst) {
    size_t at = lst.rfind("BRANOK ...   ");
    int n = 0;
    while (at != std::string::npos && (at = lst.find(" : ", at + 1)) != std::string::npos) ++n;
    return n;
  }

  // The count of names on the chains in the log's last record.
  static int chained_count(const std::string& log) {
    size_t at = log.rfind("Alpha cnt - ");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 12);
  }

  std::string top_, dir_;
  int ended_by_[8] = {};
};

TEST_F(Memory, OneAllocationThatFailsEndsTheRunWithItsStatusAndMessage) {
  every_case(false, false);
}

TEST_F(Memory, OneAllocationThatFailsWithTheLogOnEndsWithTheWholeExit) { every_case(true, false); }

TEST_F(Memory, MemoryUsedUpEndsTheRunWithItsStatusAndMessage) { every_case(false, true); }

TEST_F(Memory, MemoryUsedUpWithTheLogOnEndsWithTheWholeExit) { every_case(true, true); }

// The writers an exit uses, once the run has taken its room: not one
// allocation, however much they are given to write.
class TerminalMachine : public branok::PosixMachine {
 public:
  TerminalMachine() { stdout_is_terminal_ = true; }
};

TEST_F(Memory, TheListFileAndTheConsoleTakeNoMemoryOnceTheRoomIsTaken) {
  std::string chunk(5000, 'x'), big(200000, 'y');
  std::fflush(stdout);
  int saved = dup(1);
  int console_fd = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(console_fd, 0);
  dup2(console_fd, 1);
  {
    TerminalMachine m;
    branok::RunState st(m);
    branok::reserve_output(st, 0, 0);
    ASSERT_EQ(branok::openlist(st, "out.lst"), 0);
    injector = Injector{};
    injector.fail_at = 1;
    injector.from_then_on = true;
    injector.armed = true;
    bool written = true;
    try {
      for (int i = 0; i < 40; ++i) written &= branok::list_write(st, chunk.data(), chunk.size());
      written &= branok::list_write(st, big.data(), big.size());
      for (int i = 0; i < 40; ++i) m.console_write(chunk.data(), chunk.size());
      m.console_write(big.data(), big.size());
      m.set_cursor(3, 0);
      m.blank_rows(1, 20);
      m.blank_rows(1, 24);
      m.console_write("\n", 1);
      written &= branok::list_close(st);
      st.lf_open = 0;
    } catch (const std::bad_alloc&) {
    }
    injector.armed = false;
    EXPECT_TRUE(written);
    EXPECT_EQ(injector.count, 0) << "allocations asked for";
  }
  dup2(saved, 1);
  close(saved);
  close(console_fd);
  EXPECT_EQ(read_file("out.lst"), std::string(40 * 5000, 'x') + big);
  std::string console = read_file("console.txt");
  EXPECT_EQ(console.compare(0, 400000, std::string(40 * 5000, 'x') + big), 0);
  std::string rows;  // rows 2 to 21 of the screen blanked one by one
  for (int r = 2; r <= 21; ++r) rows += "\x1b[" + std::to_string(r) + ";1H\x1b[2K";
  EXPECT_EQ(console.substr(400000),
            "\x1b[4;1H\x1b"
            "7" +
                rows +
                "\x1b"
                "8\x1b"
                "7\x1b[2;1H\x1b[J\x1b"
                "8\n");
}

}  // namespace
