// The listing output in blocks: a run of characters handed over at once
// must leave every destination, the column and the page count exactly as
// the same characters echoed one at a time; the list file goes out in
// blocks of 64 KiB; numbers are formatted as printf formats them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// The console in memory, and the size of every write to the list file.
class WriteCountingMachine : public branok_test::TestMachine {
 public:
  std::vector<size_t> writes;
  bool file_write(int fd, const char* data, size_t len) override {
    writes.push_back(len);
    return PosixMachine::file_write(fd, data, len);
  }
};

struct Outcome {
  std::string list_file;
  std::string console;
  std::vector<size_t> writes;
  int col, paglin, vline;
};

struct Destinations {
  bool list_file, screen;
};

// Writes `prefill` bytes to the list file, then text through echo one
// character at a time (pieces 0) or through echo_run in pieces of that
// length, and closes the list file.
Outcome list_text(const std::string& text, size_t pieces, int maxcol, int col,
                  size_t prefill, Destinations to) {
  branok_test::TempDir dir;
  WriteCountingMachine m;
  Outcome out;
  {
    RunState st(m);
    st.maxcol = maxcol;
    st.col = col;
    st.do_screen = to.screen;
    if (to.list_file) {
      EXPECT_EQ(openlist(st, "out.lst"), 0);
      st.do_outfile = 1;
      std::string fill(prefill, '=');
      EXPECT_TRUE(list_write(st, fill.data(), fill.size()));
    }
    if (pieces == 0) {
      for (char c : text) echo(st, static_cast<unsigned char>(c));
    } else {
      for (size_t at = 0; at < text.size(); at += pieces)
        echo_run(st, text.data() + at, std::min(pieces, text.size() - at));
    }
    out.col = st.col;
    out.paglin = st.paglin;
    out.vline = st.vline;
    if (to.list_file) {
      EXPECT_TRUE(list_close(st));
      st.lf_open = 0;
    }
  }
  out.list_file = dir.read("out.lst");
  out.console = m.console_text;
  out.writes = m.writes;
  return out;
}

std::string sample(size_t len) {
  std::string s;
  for (size_t i = 0; i < len; ++i) s += static_cast<char>(i % 7 == 0 ? '\t' : 'a' + i % 26);
  return s;
}

TEST(EchoRun, LeavesEverythingAsOneEchoPerCharacterDoes) {
  struct Case {
    size_t length, pieces;
    int maxcol, col;
    size_t prefill;  // list-file bytes before the text
  } cases[] = {
      {10, 10, 78, 11, 0},         // well inside the row
      {67, 67, 78, 11, 0},         // exactly up to the margin
      {68, 68, 78, 11, 0},         // one past it: a continuation row
      {300, 300, 31, 11, 0},       // many continuation rows at the narrowest margin
      {300, 7, 149, 140, 0},       // pieces that straddle the wrap
      {500, 500, 78, 78, 0},       // starting at the margin
      {40, 40, 78, 11, 65530},     // the character that fills the block lies inside
      {40, 40, 78, 11, 65535},     // the first character fills the block
      {40, 40, 78, 11, 65536 - 40},  // the last character fills it
      {200, 13, 40, 30, 65500},    // wraps and the full block together
      {70000, 70000, 149, 11, 0},  // a run longer than a whole block
  };
  Destinations destinations[] = {{true, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    for (Destinations to : destinations) {
      SCOPED_TRACE(std::to_string(c.length) + " in pieces of " + std::to_string(c.pieces) +
                   ", maxcol " + std::to_string(c.maxcol) + ", col " + std::to_string(c.col) +
                   ", prefill " + std::to_string(c.prefill) + (to.list_file ? ", list" : "") +
                   (to.screen ? ", screen" : ""));
      std::string text = sample(c.length);
      Outcome one = list_text(text, 0, c.maxcol, c.col, c.prefill, to);
      Outcome run = list_text(text, c.pieces, c.maxcol, c.col, c.prefill, to);
      EXPECT_EQ(run.list_file, one.list_file);
      EXPECT_EQ(run.console, one.console);
      EXPECT_EQ(run.writes, one.writes);
      EXPECT_EQ(run.col, one.col);
      EXPECT_EQ(run.paglin, one.paglin);
      EXPECT_EQ(run.vline, one.vline);
    }
  }
}

TEST(EchoRun, NothingWhileEchoIsOff) {
  branok_test::TempDir dir;
  branok_test::TestMachine m;
  RunState st(m);
  st.do_screen = 1;
  st.do_echo = 0;
  std::string text = sample(200);
  echo_run(st, text.data(), text.size());
  EXPECT_EQ(m.console_text, "");
  EXPECT_EQ(st.col, 11);
  EXPECT_EQ(st.paglin, 0);
}

// The list file is written once 64 KiB wait, in one write, whatever the
// size of the pieces; a line longer than the block goes out after what
// waits, in order.
TEST(ListWrite, OneWriteForEachFullBlockAndEveryByteInOrder) {
  struct Case {
    std::vector<size_t> pieces;
    std::vector<size_t> writes;
  } cases[] = {
      {{100, 200}, {300}},
      {{65535, 1}, {65536}},
      {{65535, 11}, {65546}},
      {{65000, 4000}, {69000}},
      {{65000, 10000}, {65000, 10000}},
      {{200000}, {200000}},
      {{1, 65535, 65536, 3}, {65536, 65536, 3}},
  };
  for (const Case& c : cases) {
    branok_test::TempDir dir;
    WriteCountingMachine m;
    std::string expected;
    {
      RunState st(m);
      ASSERT_EQ(openlist(st, "out.lst"), 0);
      for (size_t i = 0; i < c.pieces.size(); ++i) {
        std::string piece(c.pieces[i], static_cast<char>('a' + i));
        expected += piece;
        EXPECT_TRUE(list_write(st, piece.data(), piece.size()));
      }
      EXPECT_TRUE(list_close(st));
      st.lf_open = 0;
    }
    EXPECT_EQ(m.writes, c.writes) << c.pieces.size() << " pieces, the first " << c.pieces[0];
    EXPECT_TRUE(dir.read("out.lst") == expected);
  }
}

TEST(PutDecimal, FormatsAsPrintfDoes) {
  const int values[] = {0, 7, 9, 10, 42, 99, 100, 999, 1000, 9999, 10000, 65535, 99999, 100000,
                        1234567, 999999999, 1000000000, INT_MAX, -1, -10, -999, -1000, INT_MIN};
  for (int v : values) {
    for (size_t width : {0, 4, 6, 12}) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%*d", static_cast<int>(width), v);
      char got[32];
      size_t len = put_decimal_right(got, v, width);
      EXPECT_EQ(std::string(got, len), expected) << v << " in " << width;
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d", v);
    char got[32];
    EXPECT_EQ(std::string(got, put_decimal(got, v)), expected);
  }
}

}  // namespace
