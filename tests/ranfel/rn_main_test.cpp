// The command line: usage, the option pass with its messages, and the
// sequence of source files.
#include <cerrno>

#include <gtest/gtest.h>

#include "run_in_dir.h"

namespace {

using Command_line = Run_in_dir;

TEST_F(Command_line, NoWordsWritesTheUsageTextAndEndsWithStatus1) {
  Run_result r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Usage :\nranfel subst_file source_files ... (applies substitutions)\n", 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - 66),
            "  -in this mode all is sent to stdout, identifiers are truncated.\n");
  EXPECT_EQ(r.err, "");
}

struct Message_case {
  std::vector<std::string> words;
  const char* message;
};

// The first faulty word decides; no file named here exists.
TEST_F(Command_line, FaultyCommandLinesStopWithTheirMessage) {
  const Message_case cases[] = {
      {{"-n"}, "missing truncation parametrer\n"},
      {{"-n0", "a.c"}, "argument after -n should be positive integer\n"},
      {{"-n-3", "a.c"}, "argument after -n should be positive integer\n"},
      {{"-nabc", "a.c"}, "argument after -n should be positive integer\n"},
      {{"-n", "2147483648", "a.c"}, "argument after -n should be positive integer\n"},
      {{"-n", "-X"}, "argument after -n should be positive integer\n"},  // -X is -n's argument
      {{"-M"}, "missing Ignore_file\n"},
      {{"-m"}, "missing Ignore_file\n"},
      {{"-F"}, "missing workfile\n"},
      {{"-f"}, "missing workfile\n"},
      {{"-S"}, "missing substitutions file\n"},
      {{"-s"}, "missing substitutions file\n"},
      {{"-N6", "a.c"}, "Unrecognised option\n"},
      {{"-"}, "Unrecognised option\n"},
      {{"-Q", "-n"}, "Unrecognised option\n"},
      {{"-X", "-n"}, "missing truncation parametrer\n"},
      {{"-Mnames", "a.c"}, "Cannot have -M option without -n option\n"},
      {{"-Ssubst", "-X", "a.c"}, "incompatible options: -s and -X\n"},
      {{"-F", "nolist", "-Mnames"}, "could not open nolist\n\n"},
      {{"-X", "a.c"}, "could not open a.c\n\n"},
      {{"-Xa.c"}, "could not open a.c\n\n"},
      {{"-xa.c"}, "could not open a.c\n\n"},
      {{"nosubst", "a.c"}, "could not open nosubst\n\n"},
      {{"-n5", "-M", "nonames", "a.c"}, "could not open nonames\n\n"},
  };
  for (const Message_case& c : cases) {
    Run_result r = run(c.words);
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, c.message) << line;
    EXPECT_EQ(r.out, "") << line;
  }
}

TEST_F(Command_line, TruncationValueIsReadLikeADecimalConversion) {
  write_file("a.c", "abcdefghij\n");
  EXPECT_EQ(run({"-n6x", "a.c"}).out, "abcdef\n");
  EXPECT_EQ(run({"-n", " +4", "a.c"}).out, "abcd\n");
  EXPECT_EQ(run({"-n2", "-n", "3", "a.c"}).out, "abc\n");  // the later value counts
  EXPECT_EQ(run({"-n2147483647", "a.c"}).out, "abcdefghij\n");
}

TEST_F(Command_line, SourceFilesAreTheWordsThatAreNeitherOptionsNorArguments) {
  for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) write_file(name, std::string(name) + " w\n");
  // -S takes the next word and never opens it in Mode 4; -Xc.c names a
  // source at its place; the word after -n is its argument.
  Run_result r = run({"-n9", "a.c", "-Ssubst", "b.c", "-Xc.c", "-n", "9", "d.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.c w\nb.c w\nc.c w\nd.c w\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Command_line, ModeThreeTakesTheFirstWordAsSubstitutionFile) {
  write_file("subst", "w W\n");
  write_file("a.c", "w\n");
  write_file("b.c", "w w\n");
  Run_result r = run({"subst", "a.c", "b.c"});
  EXPECT_EQ(r.out, "W\nW W\n");
  r = run({"a.c", "-S", "subst", "b.c"});  // with -S the first word is a source
  EXPECT_EQ(r.out, "W\nW W\n");
}

// The first handle read in a run whose work file is opened first; its
// second read fails.
struct Work_file_fails_second_read : ranfel::Posix_host {
  int work_handle = -1;
  int work_reads = 0;
  ssize_t read(int handle, void* buf, std::size_t n) override {
    if (work_handle < 0) work_handle = handle;
    if (handle == work_handle && ++work_reads == 2) {
      errno = EIO;
      return -1;
    }
    return Posix_host::read(handle, buf, n);
  }
};

// The names of the first block are processed and their output stays.
TEST_F(Command_line, WorkFileReadErrorStopsAfterTheSourcesReadSoFar) {
  write_file("a.c", "alpha\n");
  write_file("b.c", "beta\n");
  write_file("w", "a.c b.c" + std::string(1000, ' ') + "c.c\n");
  Work_file_fails_second_read host;
  Run_result r = run({"-n3", "-F", "w"}, [&](ranfel::Ranfel& s) { s.host = &host; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "alp\nbet\n");
  EXPECT_EQ(r.err, "could not read w\n");
}

}  // namespace
