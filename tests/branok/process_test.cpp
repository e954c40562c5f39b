// The built program as a process, for what only a process shows: a heap
// that the system limits, and a standard output whose reader has gone.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// How the program is run: its standard output, a limit on its address
// space in KiB (0: none), and a working directory that is removed before
// the program starts (none when empty).
struct Launch {
  int stdout_fd = -1;  // -1: /dev/null
  long address_space_kib = 0;
  std::string removed_cwd;
};

// The exit status, or 128 and the signal's number when a signal ended it.
int run_program(const std::vector<std::string>& args, const Launch& how) {
  std::vector<char*> argv;
  std::string program = BRANOK_BIN;
  argv.push_back(&program[0]);
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    int out = how.stdout_fd >= 0 ? how.stdout_fd : open("/dev/null", O_WRONLY);
    dup2(out, 1);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (!how.removed_cwd.empty() &&
        (chdir(how.removed_cwd.c_str()) != 0 || rmdir(("../" + how.removed_cwd).c_str()) != 0))
      _exit(126);
    if (how.address_space_kib > 0) {
      rlimit limit{static_cast<rlim_t>(how.address_space_kib) * 1024,
                   static_cast<rlim_t>(how.address_space_kib) * 1024};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/branok-process-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir("/") == 0) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A source of the given number of lines, three names on each.
  static void write_source(const std::string& name, int lines) {
    std::ofstream out(name, std::ios::binary);
    for (int i = 0; i < lines; ++i)
      out << 'v' << i % 1500 << " = w" << i % 1300 << " + x" << i % 1100 << ";\n";
  }

  std::string dir_;
};

// A million lines need more memory for their references than 16 MB of
// address space leave: the run ends with status 7 and its message, and the
// list file has what was listed, closed whole; with the log, the exit's
// table and record 100 follow.
TEST_F(Process, AHeapLimitedByTheSystemEndsTheRunWithStatus7AndItsMessage) {
  if (address_sanitizer)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
  const long limit_kib = 16000;
  write_source("small.c", 10);
  Launch small;
  small.address_space_kib = limit_kib;
  if (run_program({"small.c", "-o", "s.lst"}, small) != 0)
    GTEST_SKIP() << "the program does not start within " << limit_kib << " KiB here";
  write_source("big.c", 1000000);
  ASSERT_EQ(run_program({"big.c", "-l", "-o", "listing.lst"}, Launch{}), 0);
  const std::string listing = read_file("listing.lst");
  for (bool log_on : {false, true}) {
    SCOPED_TRACE(log_on ? "with the log" : "without the log");
    int console = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(console, 0);
    Launch limited;
    limited.stdout_fd = console;
    limited.address_space_kib = limit_kib;
    std::vector<std::string> args{"big.c", "-o", "r.lst"};
    if (log_on) args.push_back("-e");
    int status = run_program(args, limited);
    close(console);
    std::string text = read_file("console.txt");
    std::string tail = text.substr(text.size() > 200 ? text.size() - 200 : 0);
    std::string ended = log_on ? "\nWriting Cross Reference Table... Please Wait...\n" : "";
    ASSERT_EQ(status, 7) << tail;
    EXPECT_TRUE(ends_with(text, "\nUnable to allocate reference block\n" + ended) ||
                ends_with(text, "\nOut of memory\n" + ended))
        << tail;
    std::string lst = read_file("r.lst");
    EXPECT_GT(lst.size(), 1000000u);
    if (log_on) {
      EXPECT_TRUE(ends_with(lst, "\n\f")) << "the exit's table is cut";
      std::string log = read_file("BRANOK.LOG");
      EXPECT_NE(log.find("BRANOK program data...ID# 7\n"), std::string::npos);
      EXPECT_NE(log.find("BRANOK program data...ID# 100\n"), std::string::npos);
    } else {
      EXPECT_EQ(listing.compare(0, lst.size(), lst), 0) << "not the listing as far as it went";
    }
  }
}

// A working directory that was removed cannot be named: a bare name is
// opened relative to it, as given, and shown as given, never looked for
// from the root, where a file of that name (made there for the test, where
// the test may) would otherwise be listed.
TEST_F(Process, ARemovedWorkingDirectoryIsNeverReplacedByTheRoot) {
  ASSERT_EQ(mkdir("gone", 0777), 0);
  const std::string name = "branok-removed-cwd-" + std::to_string(getpid()) + ".c";
  bool at_root = static_cast<bool>(std::ofstream("/" + name) << "int at_root;\n");
  int console = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(console, 0);
  Launch removed;
  removed.stdout_fd = console;
  removed.removed_cwd = "gone";
  int status = run_program({name, "-o", dir_ + "/x.lst"}, removed);
  close(console);
  if (at_root) std::remove(("/" + name).c_str());
  EXPECT_EQ(status, 3);
  std::string text = read_file("console.txt");
  EXPECT_NE(text.find("\nUnable to open input file: " + name + "\n"), std::string::npos) << text;
  EXPECT_EQ(read_file("x.lst").find("at_root"), std::string::npos) << "listed the file at the root";
}

// Input that arrives slowly (a FIFO whose writer waits): what was listed
// from it is shown while the lister waits for more, in screen mode as in
// the progress display, not only once the input ends.
TEST_F(Process, WhatWasReadIsShownWhileTheInputWaits) {
  ASSERT_EQ(mkfifo("slow.c", 0666), 0);
  for (const char* flag : {"-s", "-o"}) {
    SCOPED_TRACE(flag);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      std::string program = BRANOK_BIN;
      if (flag[1] == 's')
        execl(program.c_str(), program.c_str(), "slow.c", "-s", "-l", static_cast<char*>(nullptr));
      else
        execl(program.c_str(), program.c_str(), "slow.c", "-o", "x.lst", "-l",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    int writer = open("slow.c", O_WRONLY);  // waits for the lister to open it
    ASSERT_GE(writer, 0);
    const char line[] = "int first_line;\n";
    ASSERT_EQ(write(writer, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    // The first line's listing (or its progress dot) must come while the
    // FIFO stays open; a minute is far more than it takes.
    std::string wanted = flag[1] == 's' ? "int first_line;" : "<1> .";
    std::string shown;
    for (int waited = 0; shown.find(wanted) == std::string::npos && waited < 600; ++waited) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(shown.find(wanted), std::string::npos) << shown;
    close(writer);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// The console is no product of the lister: a standard output whose reader
// has gone does not stop the run, which finishes its list file and ends as
// if the console had taken everything.
TEST_F(Process, AConsolePipeWithoutReaderLeavesTheListFileWhole) {
  write_source("mid.c", 3000);
  ASSERT_EQ(run_program({"mid.c", "-o", "ref.lst"}, Launch{}), 0);
  for (const char* flag : {"-g", "-s"}) {
    SCOPED_TRACE(flag);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    Launch closed;
    closed.stdout_fd = ends[1];
    EXPECT_EQ(run_program({"mid.c", "-o", "pp.lst", flag}, closed), 0);
    close(ends[1]);
    EXPECT_TRUE(read_file("pp.lst") == read_file("ref.lst")) << "the list file is not whole";
  }
}

}  // namespace
