// With -c -i the sources are changed in place, all or none: real files for
// modes, links, repeats and untouched sources; the host seam for the
// failures that are hard to make (a write, a flush or a rename that fails);
// a small tmpfs, where one can be mounted, for a disk that is really full.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_in_dir.h"

namespace {

namespace fs = std::filesystem;
using In_place = Run_in_dir;

struct stat stat_of(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
  return st;
}

// The names in a directory, so that a test sees that nothing was left.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Three sources of which two change, beside the substitution file.
void write_tree() {
  Run_in_dir::write_file("s.sub", "count total\n");
  fs::create_directory("src");
  Run_in_dir::write_file("src/a.c", "int count;\n");
  Run_in_dir::write_file("src/b.c", "int other;\n");
  Run_in_dir::write_file("src/c.c", "extern int count; /* count */\n");
}

const std::set<std::string> tree_entries = {"a.c", "b.c", "c.c"};

void expect_tree_unchanged() {
  EXPECT_EQ(Run_in_dir::read_file("src/a.c"), "int count;\n");
  EXPECT_EQ(Run_in_dir::read_file("src/b.c"), "int other;\n");
  EXPECT_EQ(Run_in_dir::read_file("src/c.c"), "extern int count; /* count */\n");
  EXPECT_EQ(entries("src"), tree_entries);  // no new content left beside them
}

const std::vector<std::string> tree_run = {"-c", "-i", "s.sub", "src/a.c", "src/b.c", "src/c.c"};

TEST_F(In_place, ChangedSourcesAreRewrittenWithTheirModeAndUnchangedOnesNotTouched) {
  write_tree();
  ::chmod("src/a.c", 0640);
  ::chmod("src/b.c", 0604);
  struct stat a = stat_of("src/a.c"), b = stat_of("src/b.c");
  Run_result r = run(tree_run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ranfel: 2 names replaced in 2 of 3 files\n");
  EXPECT_EQ(read_file("src/a.c"), "int total;\n");
  EXPECT_EQ(read_file("src/c.c"), "extern int total; /* count */\n");
  struct stat a2 = stat_of("src/a.c"), b2 = stat_of("src/b.c");
  EXPECT_EQ(a2.st_mode & 07777, 0640u);
  EXPECT_NE(a2.st_ino, a.st_ino);  // a new file renamed over it
  EXPECT_EQ(b2.st_ino, b.st_ino);
  EXPECT_EQ(b2.st_mtim.tv_sec, b.st_mtim.tv_sec);
  EXPECT_EQ(b2.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
  EXPECT_EQ(entries("src"), tree_entries);
}

TEST_F(In_place, TruncationInPlaceCountsTheNamesCut) {
  write_file("a.c", "int counter, count;\n");
  Run_result r = run({"-c", "-i", "-n3", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("a.c"), "int cou, cou;\n");
  EXPECT_EQ(r.err, "ranfel: a.c:1: counter and count both become cou\nranfel: 2 names cut in 1 of 1 file\n");
}

TEST_F(In_place, BackupKeepsTheOldContentUnderTheSuffix) {
  write_tree();
  struct stat a = stat_of("src/a.c");
  Run_result r = run({"-c", "-i", "-b", ".orig", "s.sub", "src/a.c", "src/b.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("src/a.c.orig"), "int count;\n");
  EXPECT_EQ(stat_of("src/a.c.orig").st_ino, a.st_ino);  // the old file itself
  EXPECT_FALSE(fs::exists("src/b.c.orig"));             // b.c did not change
  EXPECT_EQ(read_file("src/a.c"), "int total;\n");
}

TEST_F(In_place, LinksAndRepeats) {
  write_tree();
  ::symlink("src/a.c", "link.c");
  // a symbolic link is edited at its target and stays a link; the file named
  // again, through the link and by another spelling, is done once
  Run_result r = run({"-c", "-i", "s.sub", "link.c", "src/a.c", "./src/a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ranfel: 1 name replaced in 1 of 1 file\n");
  EXPECT_TRUE(S_ISLNK(stat_of("link.c").st_mode));
  EXPECT_EQ(read_file("src/a.c"), "int total;\n");

  // a file with a second hard link is refused when it would change...
  ::link("src/c.c", "hard.c");
  r = run({"-c", "-i", "s.sub", "src/b.c", "src/c.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ranfel: src/c.c: has 2 hard links, which renaming over it would split; no file changed\n");
  EXPECT_EQ(read_file("hard.c"), "extern int count; /* count */\n");
  // ...and left alone when it would not
  r = run({"-c", "-i", "-n9", "hard.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(stat_of("hard.c").st_nlink, 2u);

  // a pipe is no file to rename over
  ASSERT_EQ(::mkfifo("pipe.c", 0600), 0);
  std::thread writer([] { Run_in_dir::write_file("pipe.c", "int count;\n"); });
  r = run({"-c", "-i", "s.sub", "pipe.c"});
  writer.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ranfel: pipe.c: is not a regular file; no file changed\n");
  EXPECT_TRUE(S_ISFIFO(stat_of("pipe.c").st_mode));
}

TEST_F(In_place, ScannerStopInALaterSourceChangesNoFile) {
  write_tree();
  write_file("src/d.c", std::string("int count;\nint \0;\n", 18));
  Run_result r = run({"-c", "-i", "s.sub", "src/a.c", "src/c.c", "src/d.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ranfel: src/d.c:2: no match in flex scanner - possible NULL in input\n");
  EXPECT_EQ(entries("src"), (std::set<std::string>{"a.c", "b.c", "c.c", "d.c"}));
  EXPECT_EQ(read_file("src/a.c"), "int count;\n");
}

TEST_F(In_place, CommandLinesThatCannotEditInPlace) {
  write_tree();
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case cases[] = {
      {{"-c", "-i", "-X", "src/a.c"}, "incompatible options: -i and -X\n"},
      {{"-c", "-d", "-X", "src/a.c"}, "incompatible options: -d and -X\n"},
      {{"-c", "-i", "s.sub"}, "-i needs a source file\n"},
      {{"-c", "-i", "-n3"}, "-i needs a source file\n"},
      {{"-c", "-i", "s.sub", "src/a.c", "-"}, "-i cannot change standard input\n"},
      {{"-c", "-b", ".orig", "s.sub", "src/a.c"}, "-b needs -i\n"},
      {{"-c", "-i", "s.sub", "src/a.c", "-b"}, "missing backup suffix after -b\n"},
  };
  for (const Case& c : cases) {
    Run_result r = run(c.words);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
  expect_tree_unchanged();
}

TEST_F(In_place, DryRunWritesTheDiffAndChangesNothing) {
  write_tree();
  write_file("src/e.c", "a\nb\nc\nd\ne\nf\ng\nh\ncount\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ncount");
  Run_result r = run({"-c", "-d", "s.sub", "src/a.c", "src/b.c", "src/e.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "--- a/src/a.c\n+++ b/src/a.c\n@@ -1 +1 @@\n-int count;\n+int total;\n"
            "--- a/src/e.c\n+++ b/src/e.c\n"
            "@@ -6,7 +6,7 @@\n f\n g\n h\n-count\n+total\n i\n j\n k\n"
            "@@ -17,4 +17,4 @@\n p\n q\n r\n-count\n\\ No newline at end of file\n+total\n"
            "\\ No newline at end of file\n");
  EXPECT_EQ(r.err, "ranfel: 3 names replaced in 2 of 3 files\n");
  EXPECT_EQ(read_file("src/a.c"), "int count;\n");
  EXPECT_EQ(entries("src"), (std::set<std::string>{"a.c", "b.c", "c.c", "e.c"}));
}

// ---------------------------------------------------------------- faults

// The host of the real files, with one of the operations of the edit made
// to fail: the write of the n-th new content, its flush, or the n-th rename.
struct Faulty_host : ranfel::Posix_host {
  enum What { write_fails, flush_fails, rename_fails, remove_fails } what;
  int nth;
  int error;
  std::set<int> made;  // handles of new contents
  int seen = 0;
  Faulty_host(What w, int n, int e) : what(w), nth(n), error(e) {}
  bool fails(What w) {
    if (w != what || ++seen != nth) return false;
    errno = error;
    return true;
  }
  int create_beside(const std::string& path, std::string* name) override {
    int fd = Posix_host::create_beside(path, name);
    made.insert(fd);
    return fd;
  }
  bool write_all(int fd, const char* text, std::size_t n) override {
    if (made.count(fd) && fails(write_fails)) return false;
    return Posix_host::write_all(fd, text, n);
  }
  bool sync_close(int fd) override {
    made.erase(fd);
    if (fails(flush_fails)) {
      Posix_host::sync_close(fd);
      errno = error;
      return false;
    }
    return Posix_host::sync_close(fd);
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (fails(rename_fails)) return false;
    return Posix_host::rename(from, to);
  }
  bool remove(const std::string& path) override {
    if (fails(remove_fails)) return false;
    return Posix_host::remove(path);
  }
};

TEST_F(In_place, AFailureBeforeTheRenamesChangesNoFile) {
  struct Case {
    Faulty_host::What what;
    int nth;
    int error;
    const char* message;
  };
  const Case cases[] = {
      {Faulty_host::write_fails, 2, ENOSPC,
       "ranfel: src/c.c: cannot write its new content (No space left on device); no file changed\n"},
      {Faulty_host::flush_fails, 1, EIO,
       "ranfel: src/a.c: cannot write its new content (Input/output error); no file changed\n"},
      {Faulty_host::flush_fails, 2, EDQUOT,
       "ranfel: src/c.c: cannot write its new content (Disk quota exceeded); no file changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_tree();
    Faulty_host host(c.what, c.nth, c.error);
    Run_result r = run(tree_run, [&](ranfel::Ranfel& s) { s.host = &host; });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    expect_tree_unchanged();
    fs::remove_all("src");
  }
}

TEST_F(In_place, ARenameThatFailsAfterOthersNamesWhatChangedAndWhatDidNot) {
  write_tree();
  write_file("src/d.c", "count\n");
  Faulty_host host(Faulty_host::rename_fails, 2, EACCES);
  Run_result r = run({"-c", "-i", "s.sub", "src/a.c", "src/b.c", "src/c.c", "src/d.c"},
                     [&](ranfel::Ranfel& s) { s.host = &host; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ranfel: src/c.c: cannot rename its new content over it (Permission denied)\n"
            "ranfel: changed: src/a.c\n"
            "ranfel: not changed: src/c.c src/d.c\n");
  EXPECT_EQ(read_file("src/a.c"), "int total;\n");
  EXPECT_EQ(read_file("src/c.c"), "extern int count; /* count */\n");
  EXPECT_EQ(read_file("src/d.c"), "count\n");
  EXPECT_EQ(entries("src"), (std::set<std::string>{"a.c", "b.c", "c.c", "d.c"}));
}

// A failed run removes the new contents written beside its sources; one
// that cannot be removed is named, not left unknown.
TEST_F(In_place, ANewContentThatCannotBeRemovedIsNamed) {
  write_tree();
  write_file("src/d.c", std::string("int \0;\n", 7));
  Faulty_host host(Faulty_host::remove_fails, 1, EIO);
  Run_result r = run({"-c", "-i", "s.sub", "src/a.c", "src/d.c"}, [&](ranfel::Ranfel& s) { s.host = &host; });
  EXPECT_EQ(r.status, 1);
  std::set<std::string> left = entries("src");
  ASSERT_EQ(left.size(), 5u) << r.err;
  std::string made;
  for (const std::string& e : left)
    if (e.compare(0, 12, ".a.c.ranfel-") == 0) made = e;
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(r.err, "ranfel: src/d.c:1: no match in flex scanner - possible NULL in input\n"
                   "ranfel: src/" + made + ": cannot be removed (Input/output error)\n");
  EXPECT_EQ(read_file("src/a.c"), "int count;\n");
}

// A real full disk: a tmpfs of 64 KiB holding the sources, whose new
// contents no longer fit.  Needs the right to mount; skipped without it.
TEST_F(In_place, AFullDiskChangesNoFile) {
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  write_file("s.sub", "c c_renamed_to_a_much_longer_name\n");
  std::string text;
  while (text.size() < 20000) text += "c;\n";
  write_file("small/a.c", text);
  write_file("small/b.c", text);
  Run_result r = run({"-c", "-i", "s.sub", "small/a.c", "small/b.c"});
  std::string a = read_file("small/a.c"), b = read_file("small/b.c");
  std::set<std::string> left = entries("small");
  ::umount("small");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("ranfel: small/"), 0u) << r.err;
  EXPECT_NE(r.err.find("No space left on device); no file changed\n"), std::string::npos) << r.err;
  EXPECT_EQ(a, text);
  EXPECT_EQ(b, text);
  EXPECT_EQ(left, (std::set<std::string>{"a.c", "b.c"}));
}

// ---------------------------------------------------------------- error stream

TEST_F(In_place, AFailedWriteToTheErrorStreamEndsWithStatus1AndTheRunGoesOn) {
  write_file("a.c", "int counter, count;\n");
  Run_result r = run({"-c", "-n3", "a.c"}, [](ranfel::Ranfel& s) {
    ::close(s.out.err_fd);
    s.out.err_fd = ::open("/dev/full", O_WRONLY);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "int cou, cou;\n");
}

}  // namespace
