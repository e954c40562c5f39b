// What every fuzz target of the lister shares: a machine with the console in
// memory, a fixed date and a working directory of its own; the sandbox
// directory a target runs in; running the lister in-process; and the checks
// that hold for every run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "machine.h"

namespace fuzz {

// The fixed date of every run, and its stamp as the lister writes it.
extern const char* const fixed_pdate;

struct FuzzMachine : branok::PosixMachine {
  std::string console;  // standard output, screen destination included
  std::string printed;  // bytes sent to the printer
  std::string cwd;      // the sandbox directory

  void console_write(const char* text, size_t len) override { console.append(text, len); }
  void console_flush() override {}
  void set_cursor(int, int) override {}
  void blank_rows(int, int) override {}
  int printer_status() override { return branok::prn_selected | branok::prn_not_busy; }
  void printer_output(unsigned char byte) override { printed += static_cast<char>(byte); }
  int read_key() override { return -1; }
  void discard_input() override {}
  long clock_ms() override { return 0; }
  void sleep_ms(long) override {}
  branok::DosDate today() override { return branok::DosDate{2, 1, 1980, 3}; }
  std::string working_directory() override { return cwd; }
};

// Makes a fresh temporary directory, enters it and removes it at exit;
// returns its absolute path.
std::string enter_sandbox();

// Empties the sandbox and writes these files into it (names may hold '/').
void reset_sandbox(const std::map<std::string, std::string>& files);

// Runs the lister on the entries (the program name is added) and returns its
// exit status; the machine's console holds what it wrote.
int run_lister(const std::vector<std::string>& entries, FuzzMachine& machine);

// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The bytes as the lister's text-mode input reads them.
std::string text_mode(const std::string& bytes);

int open_fd_count();

// An include name or #qpath path at position p of the text as the lister
// reads it: blanks, an opening delimiter, the bytes up to the closing one
// (blanks dropped, cut at a NUL).  Returns the position after it, or npos.
size_t delimited_name_at(const std::string& t, size_t p, std::string* name);

// Reports a broken invariant with the context and aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void fail(const std::string& what, const std::string& detail);

// What holds after any run: a known exit status, no file descriptor left
// open, and the usage report on the console of every status 99.
void check_common(int status, int fds_before, const FuzzMachine& machine);

}  // namespace fuzz
