// The printer and the screen as a user meets them: the not-ready dialogue
// with every answer, the page picture of screen mode and the progress
// display, run in-process over a fake machine (a printer with a chosen
// readiness, a keyboard with chosen keys, a clock that moves only while the
// lister sleeps, and a 25-row screen that shows what the console wrote).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "run_state.h"

namespace {

using branok::DosDate;

// A console of 25 rows by 80 columns, as a terminal shows the text.
using fake::Screen;

struct FakeMachine : branok::PosixMachine {
  std::string out;                 // every byte written to standard output
  Screen screen;
  std::vector<Screen> before_blank;  // the picture just before each blanking
  std::vector<size_t> cursor_moves;  // where in `out` each cursor move came

  long ready_from = -1;  // the printer is ready from this time on; -1 never
  std::string printed;

  std::string keys;  // typed keys, then the end of input...
  int repeat_key = -1;  // ...or this key for ever once `keys` is used up
  long now = 0;
  bool clock_frozen = false;
  std::vector<long> key_times;

  void console_write(const char* text, size_t len) override {
    out.append(text, len);
    for (size_t i = 0; i < len; ++i) screen.put(text[i]);
  }
  void console_write_paced(const char* text, size_t len) override { console_write(text, len); }
  void console_flush() override {}
  void set_cursor(int row, int col) override {
    cursor_moves.push_back(out.size());
    screen.row = row;
    screen.col = col;
  }
  void blank_rows(int first_row, int last_row) override {
    before_blank.push_back(screen);
    for (int r = first_row; r <= last_row; ++r) screen.blank(r);
  }
  int printer_status() override {
    if (ready_from >= 0 && now >= ready_from) return branok::prn_selected | branok::prn_not_busy;
    return branok::prn_timeout;
  }
  void printer_output(unsigned char byte) override { printed += static_cast<char>(byte); }
  int read_key() override {
    key_times.push_back(now);
    int key = repeat_key;
    if (!keys.empty()) {
      key = static_cast<unsigned char>(keys[0]);
      keys.erase(0, 1);
    }
    if (key >= 0) console_write(reinterpret_cast<const char*>(&key), 1);
    return key;
  }
  void discard_input() override {}
  long clock_ms() override { return now; }
  void sleep_ms(long ms) override {
    if (!clock_frozen) now += ms;
  }
  DosDate today() override { return DosDate{4, 3, 1991, 1}; }
  std::string working_directory() override {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
  }
  bool file_write(int fd, const char* data, size_t len) override {
    return ::write(fd, data, len) == static_cast<ssize_t>(len);
  }
  bool file_close(int fd) override { return ::close(fd) == 0; }
};

// Each test runs in a fresh directory of its own.
class ListerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    home_ = buf;
    char tmpl[] = "/tmp/bkcXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(home_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  static void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& name) {
    struct stat sb;
    return stat(name.c_str(), &sb) == 0;
  }
  static int run(FakeMachine& m, std::vector<std::string> args) {
    args.insert(args.begin(), "branok");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return branok::branok_main(static_cast<int>(args.size()), argv.data(), m);
  }
  // The list file of an ordinary run with -o, the reference for what the
  // printer or a redirected list file must hold.
  std::string reference_listing(std::vector<std::string> args) {
    FakeMachine m;
    args.push_back("-o");
    args.push_back("ref.lst");
    EXPECT_EQ(run(m, args), 0);
    std::string text = read_file("ref.lst");
    std::remove("ref.lst");
    return text;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::string home_, dir_;
};

const char* const two_lines = "int a;\nb = a;\n";
const char* const title = "BRANOK ...    Mon 3/04/91\n";
const char* const summary = "\nAllowable Symbols: 5000\nUnique    Symbols: 2\n";
const char* const not_ready = "\nPrinter not ready...\n";
const char* const prompt_with_d =
    "\nPrinter not ready...\n"
    "\nPress 'Q' to quit - ZOVA will not be printed\n"
    "              'D' to redirect to 'BRANOK.LST' disk file\n"
    "               'R' to retry the printer.\n";
const char* const prompt_without_d =
    "\nPrinter not ready...\n"
    "\nPress 'Q' to quit - ZOVA will not be printed\n"
    "               'R' to retry the printer.\n";

using PrinterTest = ListerRun;

// The printer receives what a list file receives, bytes unchanged (form
// feeds, line ends), without the summary that only the list file gets.
TEST_F(PrinterTest, ReadyPrinterGetsTheListingUnchangedWithoutWaiting) {
  write_file("T.C", two_lines);
  std::string reference = reference_listing({"T.C"});
  FakeMachine m;
  m.ready_from = 0;
  EXPECT_EQ(run(m, {"T.C", "-p"}), 0);
  EXPECT_EQ(m.printed + "\n" + summary, reference);
  EXPECT_EQ(m.out.find(not_ready), std::string::npos);
  EXPECT_EQ(m.now, 0);
}

TEST_F(PrinterTest, PrinterReadyWithinTheOneSecondPauseShowsNoMessage) {
  write_file("T.C", two_lines);
  std::string reference = reference_listing({"T.C"});
  FakeMachine m;
  m.ready_from = 400;
  EXPECT_EQ(run(m, {"T.C", "-p"}), 0);
  EXPECT_EQ(m.printed + "\n" + summary, reference);
  EXPECT_EQ(m.out.find(not_ready), std::string::npos);
  EXPECT_EQ(m.now, 1000);  // one pause, at the first character only
}

// Q (either case) and the end of input stop printing; the run goes on with
// no destination, showing its progress and summary.
TEST_F(PrinterTest, QuitAnswerStopsPrintingAndTheRunGoesOn) {
  write_file("T.C", two_lines);
  struct Case {
    const char* keys;
    const char* echo;
  } cases[] = {{"q", "q"}, {"Q", "Q"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys '") + c.keys + "'");
    FakeMachine m;
    m.keys = c.keys;
    EXPECT_EQ(run(m, {"T.C", "-p"}), 0);
    EXPECT_EQ(m.out, std::string(title) + prompt_with_d + c.echo + "\n<1> ..." +
                         "\nWriting Cross Reference Table... Please Wait...\n" + summary);
    EXPECT_EQ(m.printed, "");
    ASSERT_EQ(m.key_times.size(), 1u);
    EXPECT_GE(m.key_times[0], 1000);  // asked only after a second's wait
    EXPECT_FALSE(exists("BRANOK.LST"));
  }
}

// D makes BRANOK.LST the destination: it gets everything after the page
// header whose printing raised the prompt; the header goes nowhere.
TEST_F(PrinterTest, DiskAnswerRedirectsTheRestToBranokLst) {
  write_file("T.C", two_lines);
  std::string reference = reference_listing({"T.C"});
  std::string after_header = reference.substr(reference.find('\n'));
  for (const char* key : {"d", "D"}) {
    SCOPED_TRACE(std::string("key ") + key);
    std::remove("BRANOK.LST");
    FakeMachine m;
    m.keys = key;
    EXPECT_EQ(run(m, {"T.C", "-p", "-e"}), 0);
    EXPECT_EQ(read_file("BRANOK.LST"), after_header);
    EXPECT_EQ(m.printed, "");
    EXPECT_EQ(count(m.out, not_ready), 1u);
    EXPECT_EQ(m.out.find(std::string(title) + prompt_with_d + key + "\n<1> ..."), 0u);
    EXPECT_NE(read_file("BRANOK.LOG").find("List file - BRANOK.LST\n"), std::string::npos);
  }
}

// R, any other key, and D once a list file exists print the text at once;
// the next character or line asks again while the printer stays not ready.
TEST_F(PrinterTest, RetryAndOtherKeysPrintAtOnceAndAskAgain) {
  write_file("T.C", two_lines);
  std::string reference = reference_listing({"T.C"});
  struct Case {
    std::vector<std::string> args;
    char key;
    const char* prompt;
    const char* closing;  // what the list file has before the summary and the printer lacks
  } cases[] = {
      {{"T.C", "-p"}, 'r', prompt_with_d, "\n"},
      {{"T.C", "-p"}, 'R', prompt_with_d, "\n"},
      {{"T.C", "-p"}, 'x', prompt_with_d, "\n"},
      {{"T.C", "-p"}, '\n', prompt_with_d, "\n"},
      {{"T.C", "-o", "out.lst", "-p"}, 'd', prompt_without_d, ""},
      {{"T.C", "-o", "out.lst", "-p"}, 'D', prompt_without_d, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "' args " + c.args.back());
    FakeMachine m;
    m.repeat_key = c.key;
    EXPECT_EQ(run(m, c.args), 0);
    EXPECT_EQ(m.printed + c.closing + summary, reference);
    EXPECT_EQ(m.out.find(std::string(c.prompt) + c.key), m.out.find(not_ready));
    EXPECT_GT(count(m.out, not_ready), 1u);
    EXPECT_EQ(count(m.out, not_ready), count(m.out, c.prompt));
    EXPECT_FALSE(exists("BRANOK.LST"));
    if (c.args.size() > 2) {
      EXPECT_EQ(read_file("out.lst"), reference);
    }
    std::remove("out.lst");
  }
}

// A D that cannot create BRANOK.LST says so, logs record 103, prints the
// text as R would, and offers D again next time.
TEST_F(PrinterTest, DiskAnswerWhenBranokLstCannotBeCreatedLogsAndPrints) {
  write_file("T.C", two_lines);
  ASSERT_EQ(mkdir("BRANOK.LST", 0777), 0);
  FakeMachine m;
  m.keys = "dq";
  EXPECT_EQ(run(m, {"T.C", "-p", "-e"}), 0);
  const std::string failure = "\nUnable to create BRANOK list file - BRANOK.LST\n";
  EXPECT_EQ(m.out.find(std::string(title) + prompt_with_d + "d" + failure + prompt_with_d + "q"),
            0u);
  std::string header = "BRANOK ...   T.C  " + dir_ + "/T.C    Mon 3/04/91  Page 1";
  EXPECT_EQ(m.printed, header);
  std::string log = read_file("BRANOK.LOG");
  EXPECT_EQ(log.find(failure + "BRANOK program data...ID# 103\n"), 0u);
  EXPECT_NE(log.find("List file - \n"), std::string::npos);
  EXPECT_NE(log.find("BRANOK program data...ID# 999\n"), std::string::npos);
}

using ScreenTest = ListerRun;

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "v" + std::to_string(i) + ";\n";
  return text;
}

std::string prefix(int linum, int edtnum) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%-4d %4d:", linum, edtnum);
  return buf;
}

// The header on row 0, numbered lines on rows 1 to 23; the 24th line blanks
// the rows under the header and goes on at row 1; nothing ever scrolls.
TEST_F(ScreenTest, HeaderStaysOnTopWhileLinesFillRowsOneToTwentyThree) {
  write_file("T.C", numbered_lines(40));
  FakeMachine m;
  EXPECT_EQ(run(m, {"T.C", "-s", "-l"}), 0);
  std::string header = "BRANOK ...   T.C  " + dir_ + "/T.C    Mon 3/04/91  Page 1";
  ASSERT_EQ(m.before_blank.size(), 3u);  // start-up, page header, line 24
  const Screen& full = m.before_blank[2];
  EXPECT_EQ(full.line(0), header);
  for (int r = 1; r <= 23; ++r)
    EXPECT_EQ(full.line(r), prefix(r, r) + " v" + std::to_string(r) + ";") << "row " << r;
  EXPECT_EQ(full.line(24), "");
  const Screen& last = m.screen;
  EXPECT_EQ(last.line(0), header);
  for (int r = 1; r <= 17; ++r)
    EXPECT_EQ(last.line(r), prefix(r + 23, r + 23) + " v" + std::to_string(r + 23) + ";");
  EXPECT_EQ(last.line(18), prefix(41, 41));
  for (int r = 19; r <= 24; ++r) EXPECT_EQ(last.line(r), "") << "row " << r;
  EXPECT_EQ(last.scrolls, 0);
}

// A wrapped line's continuation takes a row of its own; on the bottom row it
// would scroll the header away, so it starts the next screenful instead.
TEST_F(ScreenTest, WrappedLinesKeepTheirRowsAndNeverScrollTheHeaderOff) {
  std::string tail(32, 'y');
  std::string long_line = std::string(68, 'x') + tail;
  std::string text = "a;\n" + long_line + "\n" + numbered_lines(19) + long_line + "\nz;\n";
  write_file("T.C", text);
  FakeMachine m;
  EXPECT_EQ(run(m, {"T.C", "-s", "-l"}), 0);
  ASSERT_EQ(m.before_blank.size(), 3u);
  const Screen& full = m.before_blank[2];
  EXPECT_EQ(full.line(2), prefix(2, 2) + " " + std::string(68, 'x'));
  EXPECT_EQ(full.line(3), std::string(11, ' ') + tail);
  EXPECT_EQ(full.line(4), prefix(3, 3) + " v1;");
  EXPECT_EQ(full.line(22), prefix(21, 21) + " v19;");
  EXPECT_EQ(full.line(23), prefix(22, 22) + " " + std::string(68, 'x'));
  EXPECT_EQ(full.line(24), "");
  const Screen& last = m.screen;
  EXPECT_EQ(last.line(0).substr(0, 18), "BRANOK ...   T.C  ");
  EXPECT_EQ(last.line(1), std::string(11, ' ') + tail);
  EXPECT_EQ(last.line(2), prefix(23, 23) + " z;");
  EXPECT_EQ(last.line(3), prefix(24, 24));
  EXPECT_EQ(last.scrolls, 0);
}

// While the cross-reference table is written nothing is positioned: after
// the table's page header the text flows down the screen.
TEST_F(ScreenTest, CrossReferenceTableIsNotPositioned) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "name" + std::to_string(i) + ";\n";
  write_file("T.C", text);
  FakeMachine m;
  EXPECT_EQ(run(m, {"T.C", "-s"}), 0);
  size_t table = m.out.find("\nWriting Cross Reference Table... Please Wait...\n");
  ASSERT_NE(table, std::string::npos);
  size_t moves_in_table = std::count_if(m.cursor_moves.begin(), m.cursor_moves.end(),
                                        [&](size_t at) { return at > table; });
  EXPECT_EQ(moves_in_table, 1u);  // the table's header, on row 0
  EXPECT_EQ(m.screen.line(24), "");
  EXPECT_EQ(m.screen.line(23), "Unique    Symbols: 40");
  EXPECT_GT(m.screen.scrolls, 0);
}

using ProgressTest = ListerRun;

std::string marker_row(int linum, int dots) {
  return "<" + std::to_string(linum) + "> " + std::string(dots, '.');
}

// Without the screen: a marker row every 60 lines, one dot per numbered
// line, the markers climbing to row 24 and then starting again at row 2
// under the title, which stays.
TEST_F(ProgressTest, MarkersEverySixtyLinesWrapBelowTheTitle) {
  write_file("T.C", numbered_lines(1500));
  FakeMachine m;
  EXPECT_EQ(run(m, {"T.C", "-o", "out.lst", "-l"}), 0);
  EXPECT_EQ(count(m.out.substr(m.out.find("<1> ")), "."), 1502u);  // 1500 lines, the unused prefix, the closing line
  ASSERT_EQ(m.before_blank.size(), 2u);   // start-up, then when row 24 is reached
  const Screen& full = m.before_blank[1];
  EXPECT_EQ(full.line(0), "BRANOK ...    Mon 3/04/91");
  EXPECT_EQ(full.line(1), "");
  EXPECT_EQ(full.line(2), "");
  for (int r = 3; r <= 24; ++r) EXPECT_EQ(full.line(r), marker_row(1 + 60 * (r - 3), 60));
  const Screen& last = m.screen;
  EXPECT_EQ(last.line(0), "BRANOK ...    Mon 3/04/91");
  EXPECT_EQ(last.line(1), "");
  EXPECT_EQ(last.line(2), marker_row(1321, 60));
  EXPECT_EQ(last.line(3), marker_row(1381, 60));
  EXPECT_EQ(last.line(4), marker_row(1441, 60));
  EXPECT_EQ(last.line(5), marker_row(1501, 2));
  EXPECT_EQ(last.scrolls, 0);
}

// Console messages count their rows, so the next marker stands below them.
TEST_F(ProgressTest, MarkersStayBelowConsoleMessages) {
  write_file("T.C", two_lines);
  FakeMachine m;
  EXPECT_EQ(run(m, {"NOPE.C", "T.C", "-g", "-o", "out.lst", "-l"}), 0);
  EXPECT_EQ(m.screen.line(0), "BRANOK ...    Mon 3/04/91");
  EXPECT_EQ(m.screen.line(1), "");
  EXPECT_EQ(m.screen.line(2), "Unable to open input file: " + dir_ + "/NOPE.C");
  EXPECT_EQ(m.screen.line(3), "");
  EXPECT_EQ(m.screen.line(4), "");
  EXPECT_EQ(m.screen.line(5), marker_row(1, 4));
}

using ConsoleControlTest = ListerRun;

TEST_F(ConsoleControlTest, ClearingBlanksFromTheFirstRowDownAndKeepsTheCursor) {
  struct Case {
    int crow, nrows, first_blank;
  } cases[] = {{0, 25, 0}, {1, 24, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("clr_scrn(" + std::to_string(c.crow) + ", " + std::to_string(c.nrows) + ")");
    FakeMachine m;
    for (int r = 0; r < 25; ++r) {
      m.screen.row = r;
      m.screen.col = 0;
      for (int col = 0; col < 80; ++col) m.screen.put('o');
    }
    m.screen.row = 7;
    m.screen.col = 3;
    branok::RunState st(m);
    branok::clr_scrn(st, c.crow, c.nrows);
    for (int r = 0; r < 25; ++r)
      EXPECT_EQ(m.screen.line(r), r < c.first_blank ? std::string(80, 'o') : "") << "row " << r;
    EXPECT_EQ(st.vline, 0);
    EXPECT_EQ(m.screen.row, 7);
    EXPECT_EQ(m.screen.col, 3);
  }
}

TEST_F(ConsoleControlTest, PauseWaitsTheWholeTimeOnTheClockAndNeverHangsOnAFrozenOne) {
  FakeMachine moving;
  moving.now = 5;
  branok::RunState st(moving);
  branok::pause(st, 1000);
  EXPECT_EQ(moving.now, 1005);

  FakeMachine frozen;
  frozen.clock_frozen = true;
  branok::RunState st2(frozen);
  branok::pause(st2, 1000);  // returns
  EXPECT_EQ(frozen.now, 0);
}

// The real machine: control sequences only for a terminal, in order with the
// text around them, and blanking that puts the cursor back.
class SequenceMachine : public branok::PosixMachine {
 public:
  explicit SequenceMachine(bool terminal) { stdout_is_terminal_ = terminal; }
};

std::string standard_output_of(bool terminal) {
  std::fflush(stdout);
  int saved = dup(1);
  char path[] = "/tmp/bkoXXXXXX";
  int fd = mkstemp(path);
  dup2(fd, 1);
  {
    SequenceMachine m(terminal);
    m.console_write("ab", 2);
    m.set_cursor(3, 0);
    m.console_write("c", 1);
    m.blank_rows(1, 24);
    m.console_write("d", 1);
    m.blank_rows(0, 24);
  }
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::remove(path);
  return s.str();
}

TEST(PosixMachineScreen, ControlSequencesOnlyOnATerminalAndInOrder) {
  EXPECT_EQ(standard_output_of(true),
            "ab\x1b[4;1Hc\x1b" "7\x1b[2;1H\x1b[J\x1b" "8d\x1b" "7\x1b[1;1H\x1b[J\x1b" "8");
  EXPECT_EQ(standard_output_of(false), "abcd");
}

// The real machine's console on a clock the test moves: on a terminal,
// paced text (screen and progress) waits until 40 ms have passed since the
// console was last written out, while a message goes out at once; into a
// file everything waits for a full buffer or a flush. The bytes and their
// order never change.
class PacedMachine : public branok::PosixMachine {
 public:
  explicit PacedMachine(bool terminal) { stdout_is_terminal_ = terminal; }
  long now = 0;
  long clock_ms() override { return now; }
};

struct ConsoleStep {
  long at;                 // the clock when the step is taken
  enum { paced, mark, message, flush, sleep, read_file, read_device } what;
  std::string text;
  std::string written;     // all that has reached standard output after the step
};

void check_console_steps(bool terminal, const std::vector<ConsoleStep>& steps) {
  std::fflush(stdout);
  int saved = dup(1);
  char path[] = "/tmp/bkpXXXXXX";
  int fd = mkstemp(path);
  dup2(fd, 1);
  std::vector<std::string> seen;
  {
    PacedMachine m(terminal);
    branok::FileId id;
    bool missing = false;
    int file = m.input_open(path, &id, &missing), device = m.input_open("/dev/null", &id, &missing);
    EXPECT_GE(file, 0);
    EXPECT_GE(device, 0);
    for (const ConsoleStep& step : steps) {
      m.now = step.at;
      const char* text = step.text.data();
      unsigned char buf[16];
      if (step.what == ConsoleStep::paced) m.console_write_paced(text, step.text.size());
      if (step.what == ConsoleStep::mark) m.console_mark(text[0]);
      if (step.what == ConsoleStep::read_file) m.input_read(file, buf, 0);
      if (step.what == ConsoleStep::read_device) m.input_read(device, buf, sizeof buf);
      if (step.what == ConsoleStep::message) m.console_write(text, step.text.size());
      if (step.what == ConsoleStep::flush) m.console_flush();
      if (step.what == ConsoleStep::sleep) m.sleep_ms(0);
      std::ifstream in(path, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      seen.push_back(s.str());
    }
    m.input_close(file);
    m.input_close(device);
  }
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::remove(path);
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_TRUE(seen[i] == steps[i].written)
        << (terminal ? "terminal" : "file") << ", step " << i << ": " << seen[i].size()
        << " bytes written, " << steps[i].written.size() << " expected";
}

TEST(PosixMachineConsole, PacedTextWaitsOnATerminalAndForAFullBufferElsewhere) {
  using S = ConsoleStep;
  check_console_steps(true, {
      {0, S::paced, "a", ""},
      {39, S::paced, "\n<61> ", ""},
      {40, S::paced, ".", "a\n<61> ."},
      {60, S::paced, "b", "a\n<61> ."},
      {70, S::message, "\nmessage\n", "a\n<61> .b\nmessage\n"},
      {100, S::paced, "c", "a\n<61> .b\nmessage\n"},
      {101, S::sleep, "", "a\n<61> .b\nmessage\nc"},
      {102, S::paced, "d", "a\n<61> .b\nmessage\nc"},
      {142, S::paced, "e", "a\n<61> .b\nmessage\ncde"},
  });
  std::string full(65536, '.');
  check_console_steps(false, {
      {0, S::paced, "a", ""},
      {1000, S::paced, "\n<61> .", ""},
      {2000, S::message, "\nmessage\n", ""},
      {3000, S::flush, "", "a\n<61> .\nmessage\n"},
      {4000, S::paced, "b", "a\n<61> .\nmessage\n"},
      {5000, S::paced, full, "a\n<61> .\nmessage\nb" + full},
  });
}

// Before a read, what the console holds is shown at once when the input
// may wait (here a device), and before a read of a regular file once it
// has waited 40 ms since the console was last written out (a slow disk
// shows what was read, a fast one costs no write a read): progress marks
// in the room the machine lends count as held too.
TEST(PosixMachineConsole, WhatIsHeldIsShownBeforeAReadThatMayWait) {
  using S = ConsoleStep;
  for (bool terminal : {true, false}) {
    check_console_steps(terminal, {
        {0, S::paced, "a", ""},
        {39, S::read_file, "", ""},
        {40, S::read_file, "", "a"},
        {50, S::paced, "b", "a"},
        {51, S::read_device, "", "ab"},
        {60, S::paced, "<2> ", "ab"},
        {61, S::mark, ".", "ab"},
        {90, S::read_file, "", "ab"},
        {91, S::read_file, "", "ab<2> ."},
        {500, S::read_file, "", "ab<2> ."},
        {501, S::read_device, "", "ab<2> ."},
    });
  }
}

}  // namespace

namespace {

// Keys from a pipe: each byte is a key, echoed as a typed key is, and the
// end of input gives no key (-1).
TEST(PosixMachineKeyboard, KeysFromAPipeAreEchoedAndEndOfInputIsNoKey) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(write(keys[1], "dR", 2), 2);
  close(keys[1]);
  std::fflush(stdout);
  int saved_in = dup(0), saved_out = dup(1);
  char path[] = "/tmp/bkkXXXXXX";
  int fd = mkstemp(path);
  dup2(keys[0], 0);
  dup2(fd, 1);
  int first, second, third;
  {
    branok::PosixMachine m;
    first = m.read_key();
    second = m.read_key();
    third = m.read_key();
  }
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  close(keys[0]);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream echoed;
  echoed << in.rdbuf();
  std::remove(path);
  EXPECT_EQ(first, 'd');
  EXPECT_EQ(second, 'R');
  EXPECT_EQ(third, -1);
  EXPECT_EQ(echoed.str(), "dR");
}

}  // namespace
