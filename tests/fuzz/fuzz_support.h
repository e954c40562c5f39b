// What every fuzz target of the lister shares: the in-memory machine with a
// fixed date and a working directory of its own, running the lister on it,
// and the checks that hold for every run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fake_machine.h"

namespace fuzz {

// The fixed date of every run, and its stamp as the lister writes it.
extern const char* const fixed_pdate;

// The working directory of every run.
extern const char* const work_dir;

// The in-memory machine in the working directory, with these files in it
// (names may hold '/'; one that ends in '/' is a directory).
struct FuzzMachine : fake::FakeMachine {
  FuzzMachine() : fake::FakeMachine(work_dir) {}
  explicit FuzzMachine(const std::map<std::string, std::string>& files);
};

// Runs the lister on the entries (the program name is added) and returns its
// exit status; the machine's console holds what it wrote.
int run_lister(const std::vector<std::string>& entries, FuzzMachine& machine);

// The bytes as the lister's text-mode input reads them.
std::string text_mode(const std::string& bytes);

// An include name or #qpath path at position p of the text as the lister
// reads it: blanks, an opening delimiter, the bytes up to the closing one
// (blanks dropped, cut at a NUL).  Returns the position after it, or npos.
size_t delimited_name_at(const std::string& t, size_t p, std::string* name);

// Searches of the checks, written out byte by byte: the library's searches
// compare with memcmp at every candidate, and the fuzzer's hook on each
// unequal memcmp would cost more than the run.  npos when not found.
bool text_at(const std::string& s, size_t pos, const std::string& what);
size_t find_text(const std::string& s, const std::string& what, size_t from = 0);
size_t rfind_text(const std::string& s, const std::string& what, size_t at_most = std::string::npos);
size_t count_text(const std::string& s, const std::string& what);
bool ends_with(const std::string& s, const std::string& tail);

// Reports a broken invariant with the context and aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void fail(const std::string& what, const std::string& detail);

// What holds after any run: a known exit status, no file left open, and the
// usage report on the console of every status 99.
void check_common(int status, const FuzzMachine& machine);

}  // namespace fuzz
