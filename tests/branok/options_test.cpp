// The option pass: which entries are flags, what they set, and the message
// each rejected command line gets before the usage report.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// Feeds command lines to the option parser in two ways. Rejected ones go through a full run, so
// exit status 99 and the console text can be compared. Accepted ones go through a helper that
// calls option_pass alone and hands back the RunState, whose fields then show what each entry set.
// Every case gets a fresh TestMachine, so no console text carries over.
const char* const usage_end = "Flags MUST FOLLOW all input file names";

// The caller owns the result, and m must outlive it: the tests declare m first, so it is destroyed
// last. The argument strings die on return.
RunState* pass(branok_test::TestMachine& m, std::vector<std::string> entries) {
  entries.insert(entries.begin(), "branok");
  std::vector<char*> argv;
  // Pointers are taken only after the insert above, which may move the strings. No null pointer
  // ends the array, so the count alone bounds it.
  for (std::string& e : entries) argv.push_back(&e[0]);
  RunState* st = new RunState(m);
  option_pass(*st, static_cast<int>(argv.size()), argv.data());
  return st;
}

}  // namespace

TEST(OptionPass, RejectedCommandLinesGetTheirMessageAndTheUsageReport) {
  // Widths 30 and 150 lie just outside the accepted 31 and 149 tested below. 4294967336 is 2^32 +
  // 40, which would pass as 40 if cut to 32 bits. An empty message means the console starts
  // directly with the banner.
  struct { std::vector<std::string> entries; const char* message; } cases[] = {
      {{}, "\nThere are no option arguments.\n"},
      {{"a.c"}, "\nAt least one output destination must be selected.\n"},
      {{"a.c", "-g", "-i", "-l", "-r"}, "\nAt least one output destination must be selected.\n"},
      {{"T.C", "-s", "-w", "150"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w", "30"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w", "abc"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w", "-5"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w", "4294967336"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w", "-e"}, "\nInvalid -w option argument.\n"},
      {{"T.C", "-s", "-w"}, ""},
      {{"T.C", "-s", "-w40"}, ""},
      {{"T.C", "-o"}, "\nInvalid -o option argument.\n"},
      {{"T.C", "-o", "-s"}, "\nInvalid -o option argument.\n"},
      {{"T.C", "-s", "-x"}, "\nUnrecognizable option argument.\n"},
      {{"T.C", "-s", "-"}, "\nUnrecognizable option argument.\n"},
      {{"T.C", "--s"}, "\nUnrecognizable option argument.\n"},
  };
  for (const auto& c : cases) {
    branok_test::TestMachine m;
    EXPECT_EQ(branok_test::run(m, c.entries), 99);
    std::string expected_start = std::string(c.message) + "BRANOK ...   v1.0\n\n\nBRANOK: Invalid";
    EXPECT_EQ(m.console_text.compare(0, expected_start.size(), expected_start), 0) << m.console_text;
    // The distance from the last match to the end equals the sentence's length only if nothing
    // follows it.
    EXPECT_EQ(m.console_text.size() - m.console_text.rfind(usage_end), strlen(usage_end));
  }
}

TEST(OptionPass, OnlyTheLetterAfterTheDashCountsInEitherCase) {
  branok_test::TestMachine m;
  // The p in "-sp" must not count as a second flag, hence do_lprint stays 0.
  std::unique_ptr<RunState> st(pass(m, {"a.c", "-sp", "-Glob", "-I", "-R", "-L"}));
  EXPECT_EQ(st->do_screen, 1);
  EXPECT_EQ(st->do_lprint, 0);
  EXPECT_EQ(st->ignore, 1);
  EXPECT_EQ(st->do_includes, 1);
  EXPECT_EQ(st->do_res_wds, 1);
  EXPECT_EQ(st->list_only, 1);
}

TEST(OptionPass, WidthIsTheLeadingNumberOfTheNextEntry) {
  // Trailing text, a leading blank and a plus sign are tolerated: "31x" gives 31, " +40" gives 40.
  struct { const char* entry; int maxcol; } cases[] = {{"149", 149}, {"31", 31}, {"31x", 31}, {" +40", 40}};
  for (const auto& c : cases) {
    branok_test::TestMachine m;
    std::unique_ptr<RunState> st(pass(m, {"-s", "-w", c.entry}));
    EXPECT_EQ(st->maxcol, c.maxcol) << c.entry;
  }
}

TEST(OptionPass, TheListFileIsCreatedAtOnceWithItsBanner) {
  // Must come before the pass, so that the relative name x.lst lands in the temporary directory.
  branok_test::TempDir dir;
  branok_test::TestMachine m;
  std::unique_ptr<RunState> st(pass(m, {"-o", "x.lst", "-s"}));
  EXPECT_EQ(st->do_outfile, 1);
  EXPECT_EQ(st->list_file, "x.lst");
  EXPECT_EQ(m.console_text, "\nBRANOK ...   v1.0\n");
  EXPECT_EQ(st->vline, 12);
}
