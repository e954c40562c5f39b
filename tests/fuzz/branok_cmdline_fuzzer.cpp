// Fuzzes the command line: the fuzzer's bytes, cut at NUL bytes, are the
// entries after the program name (at most 12).  The working directory holds
// a source with an include, the header, and a queue file.  What must hold: a
// known exit status, no descriptor left open, the usage report ending every
// status 99, and for status 0 the summary ending the list file, the printer
// receiving exactly the list file without its summary, and the log ending
// with its closing record; --help and --version answer with status 0 and do
// nothing else.
#include <cctype>
#include <cstdint>

#include "fuzz_support.h"

namespace {

const std::map<std::string, std::string> fixtures = {
    {"T.C", "#include \"A.H\"\nint main(void) { return a_h; }\n"},
    {"A.H", "int a_h; /* the header */\n"},
    {"Q", "T.C A.H\n#qpath1 \"sub\"\nIO.C\n"},
    {"sub/IO.C", "long io;\n"},
};

// What the option pass will make of the entries, as far as the checks need.
struct Flags {
  std::string list_file;  // the last -o name
  bool printer = false, log = false;
};

int letter_of(const std::string& e) { return std::tolower(static_cast<unsigned char>(e.size() > 1 ? e[1] : '\0')); }

// Whether -c is among the flags: the letter after a dash, up to a --, the
// words after -w and -o passed over.
bool modern(const std::vector<std::string>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    if (e.empty() || e[0] != '-') continue;
    if (e == "--") return false;
    int c = letter_of(e);
    if (c == 'c') return true;
    if (c == 'w' || (c == 'o' && i + 1 < entries.size() && (entries[i + 1].empty() || entries[i + 1][0] != '-'))) ++i;
  }
  return false;
}

Flags read_flags(const std::vector<std::string>& entries) {
  Flags f;
  bool c_mode = modern(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    if (c_mode && e == "--") break;  // names only after it
    if (e.empty() || e[0] != '-') continue;
    int c = letter_of(e);
    bool next_plain = i + 1 < entries.size() && (entries[i + 1].empty() || entries[i + 1][0] != '-');
    if (c == 'o' && i + 1 < entries.size())
      f.list_file = entries[++i];
    else if (c == 'w')
      ++i;
    else if (c_mode && (c == 'h' || c == 'x') && (next_plain || (c == 'x' && i + 1 < entries.size() && entries[i + 1] == "-")))
      ++i;
    else if (c == 'p')
      f.printer = true;
    else if (c == 'e')
      f.log = true;
  }
  return f;
}

void check_finished_run(const Flags& f, fuzz::FuzzMachine& m) {
  if (!f.list_file.empty()) {
    std::string lst = m.read(f.list_file);
    size_t summary = fuzz::rfind_text(lst, "\nAllowable Symbols: 5000\nUnique    Symbols: ");
    if (summary == std::string::npos || !fuzz::ends_with(lst, "\n"))
      fuzz::fail("status 0 and the list file does not end with the summary", lst);
    if (f.printer && m.printed != lst.substr(0, summary))
      fuzz::fail("the printer and the list file got different output", m.printed + "\n---\n" + lst);
  }
  if (f.log) {
    std::string log = m.read("BRANOK.LOG");
    if (fuzz::find_text(log, "BRANOK program data...ID# 999\n") == std::string::npos)
      fuzz::fail("status 0 with -e and no closing log record", log);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2000) return 0;
  std::vector<std::string> entries(1);
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\0') {
      if (entries.size() == 12) return 0;
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  if (size == 0) entries.clear();

  fuzz::FuzzMachine m(fixtures);
  int status = fuzz::run_lister(entries, m);
  fuzz::check_common(status, m);
  for (const std::string& e : entries) {
    if (e == "--") break;
    if (e == "--help" || e == "--version") {
      if (status != 0 || m.find("BRANOK.LOG")) fuzz::fail("--help or --version did more", m.console);
      return 0;
    }
  }
  Flags flags = read_flags(entries);
  if (flags.log && m.find("BRANOK.LOG") && m.find(flags.list_file) == m.find("BRANOK.LOG"))
    return 0;  // two streams on one file
  if (status == 0) check_finished_run(flags, m);
  return 0;
}
