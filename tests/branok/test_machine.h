// Machines for in-process tests, with console text kept in memory and a
// fixed date; a temporary working directory; the lister run in-process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_state.h"

namespace branok_test {

class TestMachine : public branok::PosixMachine {
 public:
  std::string console_text;
  branok::DosDate date{4, 3, 1991, 1};

  void console_write(const char* text, size_t len) override { console_text.append(text, len); }
  void console_write_paced(const char* text, size_t len) override {
    console_text.append(text, len);
  }
  void console_flush() override {}
  branok::DosDate today() override { return date; }
};

// A machine that keeps to itself: no screen, a printer that is always
// ready, no keys, a clock that stands still and the working directory a
// test gives it; files are the real host's.
class QuietMachine : public TestMachine {
 public:
  std::string cwd;

  void set_cursor(int, int) override {}
  void blank_rows(int, int) override {}
  int printer_status() override { return branok::prn_selected | branok::prn_not_busy; }
  void printer_output(unsigned char) override {}
  int read_key() override { return -1; }
  void discard_input() override {}
  long clock_ms() override { return 0; }
  void sleep_ms(long) override {}
  std::string working_directory() override { return cwd; }
};

// A fresh temporary directory that is the working directory while it lives.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/branok-test-XXXXXX";
    path_ = mkdtemp(tmpl);
    char* old = getcwd(nullptr, 0);
    old_ = old;
    std::free(old);
    if (chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TempDir() {
    if (chdir(old_.c_str()) != 0) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) return;
  }
  const std::string& path() const { return path_; }

  void write(const std::string& name, const std::string& data) const {
    std::ofstream out(name, std::ios::binary);
    out << data;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_, old_;
};

// Runs the lister in-process on the given entries; returns its exit status.
inline int run(branok::Machine& machine, std::vector<std::string> entries) {
  entries.insert(entries.begin(), "branok");
  std::vector<char*> argv;
  for (std::string& e : entries) argv.push_back(&e[0]);
  argv.push_back(nullptr);
  return branok::branok_main(static_cast<int>(entries.size()), argv.data(), machine);
}

}  // namespace branok_test
