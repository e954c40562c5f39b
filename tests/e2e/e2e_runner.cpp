// Runs every end-to-end case file under tests/e2e/<program>/ as one test:
// the built program runs in a fresh directory holding the case's files, and
// its exit status, standard output, standard error and written files are
// compared byte for byte.  A failing case leaves what the program really
// wrote under <build>/e2e-failures/<program>/<case>/.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_file.h"

namespace fs = std::filesystem;

namespace {

// The parameter of one test: program selects the binary and the folder for kept output, path is
// handed to parse_case, and test_name both orders the cases and names the test.
struct CaseRef {
  std::string program;  // the folder name: branok or ranfel
  std::string path;
  std::string test_name;
};

// A folder with any other name gives an empty path; execv then fails in the child and the test
// reports exit status 127.
std::string binary_for(const std::string& program) {
  if (program == "branok") return BRANOK_BIN;
  if (program == "ranfel") return RANFEL_BIN;
  return "";
}

// The test framework accepts only letters, digits and underscores in a parameter's name, so a stem
// tab-2 of branok becomes branok_tab_2. Two stems of one program must differ in more than
// punctuation, since duplicate names are refused.
std::string test_name_for(const std::string& program, const std::string& stem) {
  std::string name = program + "_";
  for (char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Case files named on the command line; none means every case.
std::vector<std::string>& chosen_files() {
  static std::vector<std::string> files;
  return files;
}

// The program comes from the folder that directly holds the file: branok/tabs.case gives branok
// and branok_tabs.
CaseRef case_ref(const fs::path& path) {
  std::string program = path.parent_path().filename().string();
  return {program, path.string(), test_name_for(program, path.stem().string())};
}

std::vector<CaseRef> discover_cases() {
  std::vector<CaseRef> cases;
  // Files named on the command line replace the folder scan and keep their given order.
  for (const std::string& file : chosen_files()) cases.push_back(case_ref(file));
  if (!cases.empty()) return cases;
  for (const char* program : {"branok", "ranfel"}) {
    fs::path dir = fs::path(E2E_CASES_DIR) / program;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".case") continue;
      cases.push_back(case_ref(entry.path()));
    }
  }
  // Directory iteration has no set order; sorting keeps the run order the same everywhere.
  std::sort(cases.begin(), cases.end(),
            [](const CaseRef& a, const CaseRef& b) { return a.test_name < b.test_name; });
  return cases;
}

// The lister's date stamp for the present moment, as its page headings show
// it: the year from 1900, or with full_year (-c) whole.
std::string date_stamp_now(bool full_year = false) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  // tm_year counts from 1900, so 5 March 2024 reads "Tue 3/05/124", or "Tue 3/05/2024" with
  // full_year.
  std::snprintf(buf, sizeof buf, full_year ? "%s %u/%02u/%04u" : "%s %u/%02u/%02u",
                days[tm.tm_wday], static_cast<unsigned>(tm.tm_mon + 1),
                static_cast<unsigned>(tm.tm_mday),
                static_cast<unsigned>(tm.tm_year + (full_year ? 1900 : 0)));
  return buf;
}

bool write_file(const fs::path& path, const std::string& data) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool read_file(const fs::path& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  // An empty file puts nothing into ss and sets its failbit, but str() still yields an empty text
  // and the result is true.
  ss << in.rdbuf();
  *data = ss.str();
  return true;
}

struct RunResult {
  int status = -1;
  std::string out, err;
  std::string failure;  // set when the program could not run or did not end
};

// Does a single read, so the caller's loop can serve both pipes in turn. End of file or a real
// error clears *open; an interrupted read leaves it set for another round.
void drain(int fd, std::string* into, bool* open) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into->append(buf, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) *open = false;
}

// Forks and executes the program in dir, collects both outputs until each pipe ends or the
// deadline passes, then reaps the child. When failure is set, status stays at -1.
RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const fs::path& dir, const e2e::Case& c) {
  RunResult r;
  std::string stdin_path = "/dev/null";
  if (c.stdin_text) {
    // The input lies beside the run directory, as run.stdin, so the program does not meet an extra
    // file in its working directory.
    stdin_path = (dir.parent_path() / (dir.filename().string() + ".stdin")).string();
    write_file(stdin_path, *c.stdin_text);
  }
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    r.failure = "pipe failed";
    return r;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // From here relative paths start in the case's directory, including stdout_to and binary. The
    // child leaves by _exit so that it does not flush stdio buffers copied from the test process;
    // 126 means the setup failed, 127 that execv did.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(stdin_path.c_str(), O_RDONLY);
    int out = c.stdout_to.empty() ? out_pipe[1] : open(c.stdout_to.c_str(), O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or the pipes would never report end of file and every run
  // would last until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  bool out_open = true, err_open = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeout_seconds);
  // Both pipes are read in one loop because a program blocked on a full stderr pipe would never
  // finish its stdout, and the other way round.
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // Recomputed each round, so the limit covers the whole run: with 20 s allowed and 3 s gone,
    // poll waits at most 17000 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      r.failure = "did not end within " + std::to_string(c.timeout_seconds) + " s";
      break;
    }
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    // A pipe whose writer is gone may show POLLHUP without POLLIN; drain must still be called
    // then, to read the end of file and clear the flag.
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(out_pipe[0], &r.out, &out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(err_pipe[0], &r.err, &err_open);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // After a timeout the child died by SIGKILL; the check keeps the timeout message instead of
  // reporting signal 9.
  if (r.failure.empty()) {
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    else r.failure = "ended by signal " + std::to_string(WTERMSIG(wstatus));
  }
  if (c.stdin_text) unlink(stdin_path.c_str());
  return r;
}

// len counts bytes of s, not of the result, where one byte may take four characters (a tab becomes
// \x09). Backslashes are doubled so that a real line end and a written \n look different.
std::string printable(const std::string& s, size_t from, size_t len) {
  std::string out;
  for (size_t i = from; i < s.size() && i < from + len; ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '\n') out += "\\n";
    else if (ch == '\\') out += "\\\\";
    else if (ch >= 32 && ch < 127) out += static_cast<char>(ch);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    }
  }
  return out;
}

// Empty when equal; otherwise where and how the texts part.
std::string difference(const std::string& what, const std::string& want, const std::string& got) {
  if (want == got) return "";
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  // Shows up to 30 bytes of shared text before the difference: at 100 the excerpt covers bytes 70
  // to 159, at 12 it begins at 0.
  size_t from = at > 30 ? at - 30 : 0;
  std::ostringstream msg;
  msg << what << " differs at byte " << at << " (expected " << want.size() << " bytes, got "
      << got.size() << ")\n  expected: \"" << printable(want, from, 90) << "\"\n  got:      \""
      << printable(got, from, 90) << "\"\n";
  return msg.str();
}

class E2E : public testing::TestWithParam<CaseRef> {};

TEST_P(E2E, Case) {
  const CaseRef& ref = GetParam();
  e2e::Case c;
  std::string error;
  ASSERT_TRUE(e2e::parse_case(ref.path, &c, &error)) << ref.path << ": " << error;

  char tmpl[] = "/tmp/e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // Symbolic links are resolved so that {CWD} equals the path the program itself gets when it asks
  // for its working directory.
  fs::path dir = fs::canonical(tmpl) / "run";
  fs::create_directories(dir);

  for (int attempt = 0; attempt < 2; ++attempt) {
    // A second attempt must not see files left by the first, which could satisfy outputs or break
    // absent.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string date = date_stamp_now();
    std::vector<e2e::NamedText> values = {
        {"CWD", dir.string()}, {"DATE", date}, {"YEAR4DATE", date_stamp_now(true)}};
    for (const e2e::NamedText& f : c.files)
      ASSERT_TRUE(write_file(dir / f.name, e2e::fill_placeholders(f.content, values)));
    for (const std::string& d : c.dirs) fs::create_directories(dir / d);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(e2e::fill_placeholders(a, values));

    RunResult r = run_program(binary_for(ref.program), args, dir, c);
    // The expected texts were filled with the date taken before the run, so a change of day makes
    // them unreliable. The second attempt is judged whatever the clock says.
    if (date != date_stamp_now() && attempt == 0) continue;  // midnight passed: once more

    std::string report;
    if (!r.failure.empty()) report += r.failure + "\n";
    if (r.status != c.status)
      report += "exit status " + std::to_string(r.status) + ", expected " +
                std::to_string(c.status) + "\n";
    // With stdout_to set the output went elsewhere and there is nothing to compare. A case without
    // expected_stdout compares with an empty text, so any output fails it.
    if (!c.ignore_stdout && c.stdout_to.empty())
      report += difference("stdout", e2e::fill_placeholders(c.expected_stdout.value_or(""), values), r.out);
    if (!c.ignore_stderr)
      report += difference("stderr", e2e::fill_placeholders(c.expected_stderr.value_or(""), values), r.err);
    fs::path keep = fs::path(E2E_FAILURES_DIR) / ref.program / fs::path(ref.path).stem();
    for (const e2e::NamedText& o : c.outputs) {
      std::string got;
      if (!read_file(dir / o.name, &got)) {
        report += "file " + o.name + " was not written\n";
        continue;
      }
      std::string diff = difference("file " + o.name, e2e::fill_placeholders(o.content, values), got);
      report += diff;
      // The prefix keeps an output file called stdout apart from the captured stdout saved in the
      // same folder.
      if (!diff.empty()) write_file(keep / ("out." + fs::path(o.name).filename().string()), got);
    }
    // symlink_status does not follow links, so even a dangling link counts as existing.
    for (const std::string& a : c.absent)
      if (fs::exists(fs::symlink_status(dir / a))) report += "file " + a + " exists, expected none\n";

    if (!report.empty()) {
      write_file(keep / "stdout", r.out);
      write_file(keep / "stderr", r.err);
    }
    // EXPECT rather than ASSERT lets a failing case go on to the removal of its temporary
    // directory.
    EXPECT_TRUE(report.empty()) << ref.path << "\n" << report << "(actual output kept in " << keep.string() << ")";
    break;
  }
  fs::remove_all(fs::path(tmpl));
}

// discover_cases is called while the framework initializes, not at program start. Tests are named
// like Cases/E2E.Case/branok_tabs.
INSTANTIATE_TEST_SUITE_P(Cases, E2E, testing::ValuesIn(discover_cases()),
                         [](const testing::TestParamInfo<CaseRef>& info) { return info.param.test_name; });

}  // namespace

// Arguments ending in .case choose the cases to run; the rest go to the test framework.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0 && arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".case") == 0)
      chosen_files().push_back(arg);
    else
      rest.push_back(argv[i]);
  }
  int rest_count = static_cast<int>(rest.size());
  // chosen_files must be complete before this call, which registers the cases; it also takes the
  // framework's own flags out of rest.
  testing::InitGoogleTest(&rest_count, rest.data());
  return RUN_ALL_TESTS();
}
