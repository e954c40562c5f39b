// The machine and the run of the lister that every fuzz target uses, and
// the checks every run must pass.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

const char* const fixed_pdate = "Wed 1/02/80";
const char* const work_dir = "/fuzz";

FuzzMachine::FuzzMachine(const std::map<std::string, std::string>& files)
    : fake::FakeMachine(work_dir) {
  for (const auto& file : files) {
    // The empty test comes first because back() on an empty string is undefined.
    if (!file.first.empty() && file.first.back() == '/') add_dir(file.first);
    else add_file(file.first, file.second);
  }
}

int run_lister(const std::vector<std::string>& entries, FuzzMachine& machine) {
  // Output of an earlier run on the same machine must not satisfy the checks of this one; its
  // files are kept.
  machine.console.clear();
  machine.printed.clear();
  return fake::run(machine, entries);
}

std::string text_mode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // Byte 26 is Ctrl-Z, the DOS end-of-text mark: it and all after it are dropped.
    if (c == 26) break;
    // Only a CR right before an LF goes, so "\r\r\n" becomes "\r\n" and a CR at the very end
    // stays.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

size_t delimited_name_at(const std::string& t, size_t p, std::string* name) {
  while (p < t.size() && t[p] == ' ') ++p;
  if (p >= t.size()) return std::string::npos;
  char closing;
  // A '>' opens a name as well as '<' does, so ">a>" yields "a".
  if (t[p] == '<' || t[p] == '>')
    closing = '>';
  else if (t[p] == '"')
    closing = '"';
  else
    return std::string::npos;
  // Starting past the opening delimiter keeps a quote from closing itself; the search runs across
  // line ends. On failure *name is left untouched.
  size_t end = t.find(closing, p + 1);
  if (end == std::string::npos) return std::string::npos;
  name->clear();
  // A NUL cuts the name but not the span: for <a b\0c> the name is "ab", yet the result still lies
  // after the '>'.
  for (size_t i = p + 1; i < end && t[i] != '\0'; ++i)
    if (t[i] != ' ') *name += t[i];
  return end + 1;
}

bool text_at(const std::string& s, size_t pos, const std::string& what) {
  // Testing pos first keeps the unsigned subtraction from wrapping.
  if (pos > s.size() || s.size() - pos < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (s[pos + i] != what[i]) return false;
  return true;
}

size_t find_text(const std::string& s, const std::string& what, size_t from) {
  if (what.empty()) return from <= s.size() ? from : std::string::npos;
  for (size_t p = from; p + what.size() <= s.size(); ++p) {
    // The length covers only starts where all of what still fits: 10 bytes searched for 3 from p =
    // 0 gives 8, the starts 0 to 7.
    const void* first = std::memchr(s.data() + p, what[0], s.size() - what.size() + 1 - p);
    if (!first) break;
    p = static_cast<size_t>(static_cast<const char*>(first) - s.data());
    if (text_at(s, p, what)) return p;
  }
  return std::string::npos;
}

size_t rfind_text(const std::string& s, const std::string& what, size_t at_most) {
  if (what.size() > s.size()) return std::string::npos;
  size_t last = s.size() - what.size();
  // p starts one too high because the test decrements it before the body; this reaches start 0
  // without wrapping, and an at_most of npos is clamped to last.
  for (size_t p = (at_most < last ? at_most : last) + 1; p-- > 0;)
    if (text_at(s, p, what)) return p;
  return std::string::npos;
}

size_t count_text(const std::string& s, const std::string& what) {
  size_t n = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t p = find_text(s, what); p != std::string::npos; p = find_text(s, what, p + 1)) ++n;
  return n;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && text_at(s, s.size() - tail.size(), tail);
}

void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
  std::fwrite(detail.data(), 1, detail.size(), stderr);  // NUL bytes included
  std::fputc('\n', stderr);
  abort();
}

void check_common(int status, const FuzzMachine& machine) {
  bool known = (status >= 0 && status <= 9) || status == 99;
  if (!known)
    fail("exit status " + std::to_string(status) + " is none of 0..9, 99", machine.console);
  if (machine.open_descriptors() != 0)
    fail(std::to_string(machine.open_descriptors()) + " files left open after the run",
         machine.console);
  // Either message is enough to count as the usage report.
  if (status == 99 &&
      find_text(machine.console, "Flags MUST FOLLOW all input file names") == std::string::npos &&
      find_text(machine.console, "At least one of -o, -p, -s, -h or -x is needed.") == std::string::npos)
    fail("status 99 without the usage report", machine.console);
}

}  // namespace fuzz
