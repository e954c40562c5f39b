// Standard output is checked: a failed write ends the run with status 1,
// wherever in the run it happens.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "run_in_dir.h"

namespace {

using Checked_output = Run_in_dir;

void to_full_disk(ranfel::Ranfel& r) {
  ::close(r.out.fd);
  r.out.fd = ::open("/dev/full", O_WRONLY);
}

TEST_F(Checked_output, WriteFailingMidRunStopsAtOnce) {
  std::string text;
  while (text.size() < 300000) text += "word /* comment */ \"literal\"\n";
  write_file("a.c", text);
  Run_result r = run({"-n3", "a.c", "missing.c"}, to_full_disk);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "write error on standard output\n");  // missing.c is never reached
}

TEST_F(Checked_output, WriteFailingAtAnErrorIsReportedBeforeIt) {
  write_file("a.c", "word\n");
  Run_result r = run({"-n3", "a.c", "missing.c"}, to_full_disk);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "write error on standard output\ncould not open missing.c\n\n");
}

}  // namespace
