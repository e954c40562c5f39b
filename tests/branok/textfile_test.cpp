// Text-mode input, path splitting and composing, letter-case fallback, the
// date stamp.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// Writes the bytes to a file, opens it by name and collects what get returns until the first
// negative value, so each expected string below is the text after line-end and Ctrl-Z handling.
std::string read_text(const std::string& data) {
  branok_test::TempDir dir;
  dir.write("f", data);
  PosixMachine m;
  std::unique_ptr<TextFile> f = TextFile::open(m, "f", nullptr);
  std::string out;
  for (int c; (c = f->get()) >= 0;) out += static_cast<char>(c);
  EXPECT_EQ(f->get(), -1);  // the end is reported again
  return out;
}

}  // namespace

TEST(TextFile, CarriageReturnLineFeedIsOneLineEnd) {
  // A CR goes only when an LF comes right after it: in \r\r\n the first CR stays and the second
  // joins the LF.
  EXPECT_EQ(read_text("a\r\nb\rc\r\r\n\n"), "a\nb\rc\r\n\n");
  EXPECT_EQ(read_text("end\r"), "end\r");
}

TEST(TextFile, CtrlZEndsTheFile) {
  EXPECT_EQ(read_text("ab\x1a" "cd\n"), "ab");
  // The byte after the CR is Ctrl-Z, so the CR must still come out before the end.
  EXPECT_EQ(read_text("\r\x1a\n"), "\r");
}

TEST(TextFile, ALineEndSplitAcrossReadsIsStillOne) {
  // With 16383 the CR is the last byte before offset 16384 and the LF the first at it; 32767 does
  // the same at 32768, while 16382 and 16384 keep the pair on one side.
  for (size_t at : {16382u, 16383u, 16384u, 32767u}) {
    std::string data(at, 'x');
    data += "\r\nz";
    EXPECT_EQ(read_text(data), std::string(at, 'x') + "\nz") << at;
  }
}

TEST(TextFile, ADirectoryIsNotAFile) {
  branok_test::TempDir dir;
  PosixMachine m;
  mkdir("sub", 0777);
  EXPECT_EQ(TextFile::open(m, "sub", nullptr), nullptr);
  EXPECT_EQ(TextFile::open(m, "missing", nullptr), nullptr);
}

TEST(TextFile, LetterCaseFallsBackToTheSmallestMatch) {
  branok_test::TempDir dir;
  PosixMachine m;
  mkdir("Inc", 0777);
  dir.write("Inc/ABC.h", "upper");
  dir.write("Inc/abc.h", "lower");
  dir.write("Inc/Abc.H", "mixed");
  std::string found;
  ASSERT_NE(TextFile::open(m, "inc/abc.h", &found), nullptr);
  EXPECT_EQ(found, "Inc/abc.h");  // the exact spelling of the last part wins
  // No entry is spelled aBC.H; B sorts before b, so ABC.h comes ahead of Abc.H and abc.h.
  ASSERT_NE(TextFile::open(m, "INC/aBC.H", &found), nullptr);
  EXPECT_EQ(found, "Inc/ABC.h");  // then the smallest in byte order
  ASSERT_NE(TextFile::open(m, dir.path() + "/inc/ABC.h", &found), nullptr);
  EXPECT_EQ(found, dir.path() + "/Inc/ABC.h");
}

TEST(SplitPath, DriveDirectoryNameAndExtension) {
  // The extension starts at the last dot after the last separator, so dir.d/name has none; a drive
  // needs a letter, so 1: stays in the name.
  struct { const char* path; const char* drive; const char* dir; const char* fname; const char* ext; } cases[] = {
      {"x.c", "", "", "x", ".c"},
      {"a:x.c", "a:", "", "x", ".c"},
      {"C:\\INCLUDE\\", "C:", "\\INCLUDE\\", "", ""},
      {"sub\\x.c", "", "sub\\", "x", ".c"},
      {"../inc/x.tar.gz", "", "../inc/", "x.tar", ".gz"},
      {"dir.d/name", "", "dir.d/", "name", ""},
      {"/home/u/", "", "/home/u/", "", ""},
      {"@q.lst", "", "", "@q", ".lst"},
      {"1:x", "", "", "1:x", ""},
  };
  for (const auto& c : cases) {
    std::string drive, dir, fname, ext;
    split_path(c.path, &drive, &dir, &fname, &ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(fname, c.fname) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

TEST(ComposePath, DropsTheDriveAndUsesSlashes) {
  EXPECT_EQ(compose_path("C:", "\\INC\\", "x", ".h"), "/INC/x.h");
  // A missing slash after the directory and a missing dot before the extension are put in.
  EXPECT_EQ(compose_path("", "alt", "x", "c"), "alt/x.c");
  EXPECT_EQ(compose_path("", "", "x", ""), "x");
  EXPECT_EQ(compose_path("", "/w/", "x", ".c"), "/w/x.c");
}

TEST(FormatPdate, MonthUnpaddedDayAndYearTwoDigitsAtLeast) {
  // The fields are day, month, year and weekday with 0 for Sunday; the year is printed less 1900,
  // so 2024 gives 124 and 1905 gives 05.
  EXPECT_EQ(format_pdate({4, 3, 1991, 1}), "Mon 3/04/91");
  EXPECT_EQ(format_pdate({25, 12, 2024, 3}), "Wed 12/25/124");
  EXPECT_EQ(format_pdate({1, 1, 2000, 6}), "Sat 1/01/100");
  EXPECT_EQ(format_pdate({9, 7, 1905, 0}), "Sun 7/09/05");
}
