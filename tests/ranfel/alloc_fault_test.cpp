// Every allocation of a run fails in turn, through the table seam and
// through operator new alike: each run ends normally or with status 1 and
// "out of memory" (the report's sort array with its own message), keeps the
// output written before, and tries no allocation after the failure; an edit
// in place that fails changes no source and leaves nothing beside them.  This
// binary replaces the global operator new, so it stands apart from the
// other unit tests.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rn_main.h"
#include "run_in_dir.h"

namespace {

struct Fault {
  bool armed = false;
  long count = 0;       // allocations tried while armed
  long fail_from = 0;   // the first of them to fail, counted from 1; 0: none
  long after_failure = 0;
};
Fault fault;

void* attempt(std::size_t n) {
  if (fault.armed) {
    ++fault.count;
    if (fault.fail_from > 0 && fault.count >= fault.fail_from) {
      if (fault.count > fault.fail_from) ++fault.after_failure;
      return nullptr;
    }
  }
  return std::malloc(n ? n : 1);
}

struct Counted_heap : ranfel::Posix_host {
  void* alloc(std::size_t n) override { return attempt(n); }
};

}  // namespace

void* operator new(std::size_t n) {
  void* p = attempt(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return attempt(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return attempt(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
  long allocations;
  long after_failure;
};

// One run with its allocations counted, failing from the given one on.
Outcome run_failing_from(std::vector<std::string> words, long fail_from) {
  std::vector<char*> argv;
  std::string name = "ranfel";
  argv.push_back(&name[0]);
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  auto r = std::make_unique<ranfel::Ranfel>();
  r->out.fd = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  r->out.err_fd = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Counted_heap heap;
  r->host = &heap;
  fault = Fault{true, 0, fail_from, 0};
  int status = ranfel::ranfel_run(*r, static_cast<int>(argv.size()) - 1, argv.data());
  fault.armed = false;
  ::close(r->out.fd);
  ::close(r->out.err_fd);
  r.reset();
  return {status, Run_in_dir::read_file("stdout.txt"), Run_in_dir::read_file("stderr.txt"),
          fault.count, fault.after_failure};
}

// The names a report lists: its lines but the empty ones and the headers.
int reported_names(const std::string& report) {
  int n = 0;
  std::size_t from = 0;
  while (from < report.size()) {
    std::size_t end = report.find('\n', from);
    std::string line = report.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.compare(0, 3, "/* ") != 0) ++n;
  }
  return n;
}

using Out_of_memory = Run_in_dir;

// Enough names that both indexes grow past their first size, and a work
// file whose names outgrow a short string.
void write_fixture() {
  std::string pairs, source, names;
  for (int i = 0; i < 150; ++i) {
    pairs += "n" + std::to_string(i) + " r" + std::to_string(i) + "\n";
    source += "int n" + std::to_string(i) + " = \"s" + std::to_string(i) + "\";\n";
  }
  Run_in_dir::write_file("s.sub", pairs);
  Run_in_dir::write_file("a.c", source);
  Run_in_dir::write_file("a_source_file_with_a_name_longer_than_a_short_string.c", "#define LONG_NAME 1\n");
  Run_in_dir::write_file("w", "a.c\n  a_source_file_with_a_name_longer_than_a_short_string.c\n");
  Run_in_dir::write_file("keep", "n1 n2 n3 \"s4\" n5\n");
}

TEST_F(Out_of_memory, EveryAllocationOfARunMayFail) {
  write_fixture();
  const std::vector<std::vector<std::string>> command_lines = {
      {"-X", "a.c"},
      {"s.sub", "a.c"},
      {"-n2", "-Mkeep", "a.c"},
      {"-n2", "-F", "w"},
      {"-F", "w", "-X"},
      {"s.sub", "-F", "w"},
      {"-c", "-n2", "-F", "w"},
      {"-c", "-d", "s.sub", "-F", "w"},
      {"-c", "-i", "-b", ".orig", "s.sub", "-F", "w"},
  };
  for (const auto& words : command_lines) {
    std::string line;
    for (const std::string& w : words) line += w + " ";
    // an edit in place starts from the sources as they were, and a run that
    // fails leaves them so, with nothing beside them
    bool in_place = words[1] == "-i";
    auto fresh = [&] {
      if (in_place) std::filesystem::remove("a.c.orig"), write_fixture();
    };
    auto unchanged = [&] {
      return !in_place ||
             (std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()) == 7 &&
              Run_in_dir::read_file("a.c").compare(0, 8, "int n0 =") == 0);
    };
    fresh();
    // The scanner's automaton is built by the first run that needs it and
    // kept for the process: a run made before counting gives every later
    // run the same allocations.
    run_failing_from(words, 0);
    fresh();
    Outcome normal = run_failing_from(words, 0);
    ASSERT_EQ(normal.status, 0) << line << normal.err;
    ASSERT_GT(normal.allocations, 0) << line;
    std::string sort_array = "cant allocate " + std::to_string(reported_names(normal.out)) + " \n";
    bool extracting = words.back() == "-X" || words[0] == "-X";
    for (long n = 1; n <= normal.allocations; ++n) {
      fresh();
      Outcome o = run_failing_from(words, n);
      EXPECT_TRUE(unchanged()) << line << "failing from " << n;
      EXPECT_EQ(o.status, 1) << line << "failing from " << n;
      std::string err = o.err;  // with -c the collision warnings so far come first
      while (err.compare(0, 8, "ranfel: ") == 0 && err.find(" become ") < err.find('\n'))
        err.erase(0, err.find('\n') + 1);
      if (!extracting || err != sort_array) {
        EXPECT_EQ(err, "out of memory\n") << line << "failing from " << n;
      }
      EXPECT_EQ(normal.out.compare(0, o.out.size(), o.out), 0) << line << "failing from " << n;
      EXPECT_EQ(o.after_failure, 0) << line << "failing from " << n;
    }
  }
}

TEST_F(Out_of_memory, NoRoomForTheRunStateAtAll) {
  std::string name = "ranfel";
  char* argv[] = {&name[0], nullptr};
  testing::internal::CaptureStderr();
  fault = Fault{true, 0, 1, 0};
  int status = ranfel::ranfel_main(1, argv);
  fault.armed = false;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "out of memory\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
