// The scanner's buffer: the length a match may reach, matches that back up
// across a refill, comments longer than the buffer, and read failures.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_in_dir.h"

namespace {

using Scanner_buffer = Run_in_dir;

// Copies the file unchanged: truncation longer than any name.
Run_result copy(const std::string& content) {
  Run_in_dir::write_file("a.c", content);
  return Run_in_dir::run({"-n9999", "a.c"});
}

TEST_F(Scanner_buffer, NameAtFileStartPassesUpTo1535Characters) {
  std::string name(1535, 'n');
  Run_result r = copy(name + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, name + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Scanner_buffer, NameAtFileStartOf1536CharactersOverflows) {
  Run_result r = copy(std::string(1536, 'n') + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flex input buffer overflowed\n");
}

// A literal's closing quote ends the match without a look at the next
// character, so a literal may be one character longer than a name.
TEST_F(Scanner_buffer, LiteralAtFileStartPassesUpTo1536Characters) {
  std::string literal = "\"" + std::string(1534, 's') + "\"";
  EXPECT_EQ(copy(literal + ";\n").out, literal + ";\n");
  Run_result r = copy("\"" + std::string(1535, 's') + "\";\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "flex input buffer overflowed\n");
}

TEST_F(Scanner_buffer, OutputBeforeAnOverflowStaysWritten) {
  Run_result r = copy("int x;\n\"" + std::string(3000, 's') + "\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "int x;\n");
}

// An open quote scanned past a refill backs up to the quote alone; the text
// after it is scanned again as names, here cut to one character.
TEST_F(Scanner_buffer, MatchBacksUpAcrossARefill) {
  std::string head;
  for (int i = 0; i < 700; ++i) head += "x;";
  write_file("a.c", head + "\"" + std::string(600, 'y') + " zz\n");
  Run_result r = run({"-n1", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head + "\"y z\n");
}

TEST_F(Scanner_buffer, CommentsAreNotLimitedByTheBuffer) {
  std::string comment = "/*" + std::string(10000, '*') + std::string(5000, 'c') + "*/";
  Run_result r = copy("a " + comment + " b\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a " + comment + " b\n");
}

TEST_F(Scanner_buffer, LongFilesOfShortTokensPassWhole) {
  std::string text;
  for (int i = 0; text.size() < 20000; ++i)
    text += "int v" + std::to_string(i) + " = \"s\" + 'c'; /* n */\r\n#define M" +
            std::to_string(i) + "\n";
  EXPECT_EQ(copy(text).out, text);
}

// Lines of every length up to a few hundred, so that replaced and cut
// names, comments and literals fall on every place of the 512-byte reads,
// the buffer's moves and the 64 KiB blocks; what is written around them
// stays the text itself.
TEST_F(Scanner_buffer, ReplacementsAndCutsAnywhereKeepTheTextAround) {
  std::string source, substituted, truncated;
  for (int i = 0; source.size() < 200000; ++i) {
    std::string pad(static_cast<std::size_t>(i % 97), ' ');
    std::string filler(static_cast<std::size_t>(i % 13), 'q');
    source += pad + "alpha = beta_" + filler + "; /* alpha */ \"alpha\" x\n";
    substituted += pad + "A = beta_" + filler + "; /* alpha */ \"B\" x\n";
    truncated += pad + "alp = bet; /* alpha */ \"alpha\" x\n";
  }
  write_file("a.c", source);
  write_file("s.sub", "alpha A \"alpha\" \"B\"\n");
  Run_result r = run({"s.sub", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == substituted) << "substituting";
  r = run({"-n3", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == truncated) << "truncating";
}

// With -c, comments of both kinds whose ends, splices and closing pairs
// fall on every place of the 512-byte reads: each ends where it should,
// the names after it are cut, and the text is written as it is.
TEST_F(Scanner_buffer, CommentsOfTodaysCEndAnywhere) {
  std::string source, truncated;
  const char* const comments[] = {"/* a *\\\n/", "/* b *\\\r\n/", "/* c **/", "/* d * / */",
                                  "// e \\\n f", "// g"};
  for (int i = 0; source.size() < 200000; ++i) {
    std::string pad(static_cast<std::size_t>(i % 97), ' ');
    std::string comment = comments[i % 6];
    source += pad + comment + "\nalpha_" + std::to_string(i % 7) + ";\n";
    truncated += pad + comment + "\nalp;\n";
  }
  write_file("a.c", source);
  Run_result r = run({"-c", "-n3", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == truncated);
}

// Reads that fail after a given number of good ones.
struct Failing_reads : ranfel::Posix_host {
  int good_reads;
  explicit Failing_reads(int good) : good_reads(good) {}
  ssize_t read(int handle, void* buf, std::size_t n) override {
    if (good_reads-- == 0) {
      errno = EIO;
      return -1;
    }
    return Posix_host::read(handle, buf, n);
  }
};

// The file is read ahead in blocks of 64 KiB: a read that fails stops the
// run after the output of the blocks read before it.
TEST_F(Scanner_buffer, ReadFailureStopsTheRun) {
  const std::string first_block = "abc\n" + std::string(65532, ' ');
  write_file("a.c", first_block + std::string(5000, ' ') + "def\n");
  for (int ok_reads : {0, 1}) {
    Failing_reads host(ok_reads);
    Run_result r = run({"-n9", "a.c"}, [&](ranfel::Ranfel& s) { s.host = &host; });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "read() in flex scanner failed\n");
    EXPECT_EQ(r.out, ok_reads ? first_block : "");
  }
}

TEST_F(Scanner_buffer, ReadFailureInsideACommentStopsTheRun) {
  write_file("a.c", "/*" + std::string(70000, 'c') + "*/\n");
  Failing_reads host(1);
  Run_result r = run({"-n9", "a.c"}, [&](ranfel::Ranfel& s) { s.host = &host; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "read() in flex scanner failed\n");
  EXPECT_EQ(r.out, "/*" + std::string(65534, 'c'));
}

// Reads of the host, counted, each of at most a given size.
struct Counted_reads : ranfel::Posix_host {
  std::size_t most;
  int reads = 0;
  explicit Counted_reads(std::size_t n) : most(n) {}
  ssize_t read(int handle, void* buf, std::size_t n) override {
    ++reads;
    return Posix_host::read(handle, buf, n < most ? n : most);
  }
};

TEST_F(Scanner_buffer, FilesAreReadInLargeBlocks) {
  std::string text;
  while (text.size() < 1000000) text += "int x; /* a comment */\n";
  write_file("a.c", text);
  Counted_reads host(1 << 20);
  Run_result r = run({"-n9", "a.c"}, [&](ranfel::Ranfel& s) { s.host = &host; });
  EXPECT_EQ(r.out, text);
  EXPECT_LE(host.reads, 17);  // 16 blocks and the end
}

// Reading ahead hands the buffer the bytes that reads of 512 would give, so
// where the 1535-character limit falls, relative to the file's 512-byte
// blocks and to the 64 KiB ones, stays as it was.
TEST_F(Scanner_buffer, LimitFallsAsWithReadsOf512) {
  for (int offset : {0, 1, 511, 512, 1000, 1534, 1535, 2047, 65536 - 1600, 65536 - 1536, 65535}) {
    for (int length : {1535, 1536, 1537, 1600, 2040, 2100}) {
      std::string text = std::string(static_cast<std::size_t>(offset), ';') + std::string(static_cast<std::size_t>(length), 'n') + "\n";
      write_file("a.c", text);
      Counted_reads small(512);
      Run_result by_512 = run({"-n9999", "a.c"}, [&](ranfel::Ranfel& s) { s.host = &small; });
      Run_result ahead = run({"-n9999", "a.c"});
      EXPECT_EQ(ahead.status, by_512.status) << offset << " " << length;
      EXPECT_EQ(ahead.err, by_512.err) << offset << " " << length;
      EXPECT_EQ(ahead.out, by_512.out) << offset << " " << length;
    }
  }
}

// With -c a stop names the line it happened on, however far into the file
// (past the read-ahead blocks) and however long the comment left open.
TEST_F(Scanner_buffer, StopsOfTodaysCNameTheirLineAnywhereInTheFile) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "int v" + std::to_string(i) + "; /* a\n comment */\n";
  struct Case {
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {lines + "x\n/* open" + std::string(100000, '\n'), "ranfel: a.c:40002: EOF in comment\n"},
      {lines + "int \"" + std::string(3000, 'q') + "\";\n", "ranfel: a.c:40001: flex input buffer overflowed\n"},
      {lines + "\n\n" + std::string(1, '\0'), "ranfel: a.c:40003: no match in flex scanner - possible NULL in input\n"},
  };
  for (const Case& c : cases) {
    write_file("a.c", c.source);
    Run_result r = run({"-c", "-n3", "a.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.rfind("ranfel: a.c:")), c.message);
  }
}

// Sources of random pieces: names of every length, keywords, directives
// and words that begin like them, numbers, comments of both kinds,
// literals open and closed, splices, line ends of both kinds and bytes
// above 127, with runs long enough to cross the buffer's refills.
std::string random_source(unsigned seed) {
  static const char* const pieces[] = {
      "x", "int", "integer", "defined", "include", "L", "u8", "_t", "while", "_Bool", "restrict",
      "#define", "#  define\t ", "#define\n", "#defined", "#ifdef", "#ifndef x", "#ifdefx", "# if",
      "#include <a/b.h>", "#include\t<sys_t.h>", "#include \"x.h\"", "#include", "#_x", "# 1", "#", "#\t",
      "0", "0x", "0x1F", "0xg", "01", "1e+5", "1E-", ".5", "..", ".", "1.2.3", "1p+3", "9\\\n9", "0\\",
      "/*", "*/", "/**/", "/*/", "//", "// x\\\n y", "/", "*", "\"s\"", "\"", "'c'", "'", "''",
      "\\", "\\\n", "\\\r\n", "\r\n", "\n", " ", "\t", "(", ";", "\xc3\xa9", "\xff", "a\xc3\xa9" "b",
  };
  std::string text;
  unsigned x = seed * 2654435761u + 1;
  auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  int count = 50 + static_cast<int>(next() % 1500);
  for (int i = 0; i < count; ++i) {
    unsigned k = next() % 100;
    if (k < 55) {
      text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    } else if (k < 75) {  // a name, now and then a long one
      std::size_t len = 1 + next() % (k < 73 ? 20 : 600);
      for (std::size_t j = 0; j < len; ++j) text += "abcdefghijklmnopqrstuvwxyzAB_09"[j ? next() % 31 : next() % 28];
    } else if (k < 95) {
      text += std::string(next() % 40, " \t\n;"[next() % 4]);
    } else {  // a comment or a literal of some length
      std::string body(next() % 900, 'c');
      text += k < 98 ? "/*" + body + "*/" : "\"" + body + "\"";
    }
  }
  return text;
}

// The quick paths of the scanner take tokens without the automaton; with
// them off it takes every token.  Both give the same output, messages and
// status in every mode.
TEST_F(Scanner_buffer, QuickPathsTakeWhatTheAutomatonTakes) {
  write_file("s.sub", "x y integer n defined D L LL \"s\" \"t\" abc abd include I\n");
  write_file("keep.ign", "integer\ndefined\nabcdef\n");
  const std::vector<std::vector<std::string>> modes = {
      {"s.sub", "a.c", "b.c"}, {"-X", "a.c", "b.c"}, {"-n1", "a.c", "b.c"}, {"-n3", "-M", "keep.ign", "a.c", "b.c"},
      {"-c", "s.sub", "a.c", "b.c"}, {"-c", "-X", "a.c", "b.c"}, {"-c", "-n1", "a.c", "b.c"},
      {"-c", "-n3", "-M", "keep.ign", "a.c", "b.c"}};
  for (unsigned seed = 0; seed < 150; ++seed) {
    write_file("a.c", random_source(seed));
    write_file("b.c", random_source(seed + 1000));
    for (const std::vector<std::string>& mode : modes) {
      Run_result quick = run(mode);
      Run_result automaton = run(mode, [](ranfel::Ranfel& s) { s.scan.quick = false; });
      std::string what = "seed " + std::to_string(seed) + ", " + mode[0] + " " + mode[1];
      EXPECT_EQ(quick.status, automaton.status) << what;
      EXPECT_EQ(quick.err, automaton.err) << what;
      EXPECT_TRUE(quick.out == automaton.out) << what;
    }
  }
}

}  // namespace
