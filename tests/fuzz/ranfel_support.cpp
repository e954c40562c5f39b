// The substituter's fuzz support: a host with its files in memory,
// in-process runs, common checks.
#include "ranfel_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "rn_main.h"

namespace ranfel_fuzz {

namespace {

// Files served from memory by name; standard output and error collected.
struct Memory_host : ranfel::Host {
  std::map<std::string, std::string, std::less<>> files;
  struct Open_file {
    const std::string* text = nullptr;  // null: the handle is free
    std::size_t at = 0;
  };
  std::vector<Open_file> handles;
  std::string out, err;

  int open_read(const char* name) override {
    auto found = files.find(std::string_view(name));
    if (found == files.end()) return -1;
    std::size_t h = 0;
    while (h < handles.size() && handles[h].text) ++h;
    if (h == handles.size()) handles.emplace_back();
    handles[h] = {&found->second, 0};
    return static_cast<int>(h);
  }
  Open_file& file(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles.size() || !handles[handle].text)
      broken("memory host", "a handle that is not open: " + std::to_string(handle));
    return handles[handle];
  }
  // Standard input: empty, and never closed.
  static constexpr int stdin_fd = 1 << 20;
  Open_file stdin_file;
  const std::string no_input;
  int stdin_handle() override {
    stdin_file = {&no_input, 0};
    return stdin_fd;
  }
  ssize_t read(int handle, void* buf, std::size_t n) override {
    Open_file& f = handle == stdin_fd ? stdin_file : file(handle);
    std::size_t count = std::min(n, f.text->size() - f.at);
    std::memcpy(buf, f.text->data() + f.at, count);
    f.at += count;
    return static_cast<ssize_t>(count);
  }
  void close(int handle) override { file(handle).text = nullptr; }
  bool write_all(int fd, const char* text, std::size_t n) override {
    (fd == 2 ? err : out).append(text, n);
    return true;
  }
  bool all_closed() const {
    for (const Open_file& f : handles)
      if (f.text) return false;
    return true;
  }
};

Memory_host& host() {
  static Memory_host* h = new Memory_host;
  return *h;
}

}  // namespace

void reset(const std::map<std::string, std::string>& files) {
  host().files.clear();
  for (const auto& f : files) host().files.emplace(f.first, f.second);
}

Result run(const std::vector<std::string>& words) {
  Memory_host& h = host();
  h.out.clear();
  h.err.clear();
  std::vector<std::string> copy = words;
  std::string name = "ranfel";
  std::vector<char*> argv{&name[0]};
  for (std::string& w : copy) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // A fresh run state in the same memory for every run: no large
  // allocation per input.
  alignas(ranfel::Ranfel) static unsigned char storage[sizeof(ranfel::Ranfel)];
  auto* r = new (storage) ranfel::Ranfel;
  r->host = &h;
  int status = ranfel::ranfel_run(*r, static_cast<int>(argv.size()) - 1, argv.data());
  r->~Ranfel();
  if (!h.all_closed()) broken("memory host", "a handle left open after the run");
  bool c_mode = false;
  for (const std::string& w : words)
    if (w.size() >= 2 && w[0] == '-' && (w[1] == 'c' || w[1] == 'C')) c_mode = true;
  return {status, h.out, h.err, c_mode};
}

bool known_error(const std::string& err) {
  static const char* const whole[] = {
      "missing truncation parametrer\n", "argument after -n should be positive integer\n",
      "missing Ignore_file\n", "missing workfile\n", "missing substitutions file\n",
      "Unrecognised option\n", "Cannot have -M option without -n option\n",
      "incompatible options: -s and -X\n", "Missing substitution file\n",
      "flex input buffer overflowed\n", "read() in flex scanner failed\n",
      "no match in flex scanner - possible NULL in input\n", "EOF in comment\n",
      "maximum number of symbols exceeded\n", "out of memory\n",
  };
  for (const char* w : whole)
    if (err == w) return true;
  // with -c: the unknown option named, the edit options' own checks, and
  // the edit in place that this host cannot do
  static const char* const with_c[] = {
      "-b needs -i\n", "missing backup suffix after -b\n", "incompatible options: -i and -X\n",
      "incompatible options: -d and -X\n", "-i needs a source file\n", "-d needs a source file\n",
      "-i cannot change standard input\n", "-d cannot change standard input\n",
  };
  for (const char* w : with_c)
    if (err == w) return true;
  auto ends_with = [&](const std::string& tail) {
    return err.size() >= tail.size() && err.compare(err.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (err.rfind("Unrecognised option ", 0) == 0 && ends_with(" (ranfel --help lists the options)\n")) return true;
  if (err.rfind("ranfel: ", 0) == 0 && ends_with("; no file changed\n")) return true;
  if (err.rfind("could not open ", 0) == 0 && err.size() >= 17 &&
      err.compare(err.size() - 2, 2, "\n\n") == 0)
    return true;
  return err.rfind("Cannot use ", 0) == 0 && err.size() > 26 &&
         err.compare(err.size() - 18, 18, " in a replacement\n") == 0;
}

void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// With -c and -n the error stream may begin with warnings of names that
// truncation writes alike; what follows them is what a run without them
// would show.
static bool is_warning(const std::string& line) {
  return line.compare(0, 8, "ranfel: ") == 0 &&
         (line.find(" both become ") != std::string::npos || line.find(" all become ") != std::string::npos);
}

// The summary line of -i and -d: "ranfel: N names replaced in N of N files".
static bool is_summary(const std::string& line) {
  return line.compare(0, 8, "ranfel: ") == 0 &&
         (line.find(" replaced in ") != std::string::npos || line.find(" cut in ") != std::string::npos) &&
         line.find(" of ") != std::string::npos &&
         (line.rfind(" file") == line.size() - 5 || line.rfind(" files") == line.size() - 6);
}

static std::string after_warnings(const Result& r) {
  if (!r.c_mode) return r.err;
  size_t from = 0;
  for (;;) {
    size_t end = r.err.find('\n', from);
    if (end == std::string::npos || !is_warning(r.err.substr(from, end - from))) break;
    from = end + 1;
  }
  std::string rest = r.err.substr(from);
  if (r.status == 0 && !rest.empty() && rest.find('\n') == rest.size() - 1 && is_summary(rest.substr(0, rest.size() - 1)))
    return "";
  return rest;
}

// With -c a stop of the scanner names the file and line: "ranfel: F:N: ".
static std::string without_place(const std::string& err) {
  if (err.compare(0, 8, "ranfel: ") != 0) return err;
  size_t colon = err.find(':', 8);
  size_t digits = colon == std::string::npos ? colon : err.find_first_not_of("0123456789", colon + 1);
  if (digits == std::string::npos || digits == colon + 1 || err.compare(digits, 2, ": ") != 0) return err;
  return err.substr(digits + 2);
}

void check_result(const Result& r, const char* what) {
  std::string err = after_warnings(r);
  if (r.status == 0 && err.empty()) return;
  if (r.status == 1 && err.empty() && r.out.rfind("Usage :\n", 0) == 0) return;
  if (r.status == 1 && known_error(r.c_mode ? without_place(err) : err)) return;
  broken(what, "status " + std::to_string(r.status) + ", stderr: " + r.err);
}

std::string bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void check_copy(const Result& r, const std::string& source, const char* what) {
  check_result(r, what);
  if (r.status == 0 && r.out != source) broken(what, "the output is not the source");
  if (r.status == 1 && source.compare(0, r.out.size(), r.out) != 0)
    broken(what, "the output so far is not the start of the source");
}

void check_report(const Result& r, const std::string& source) {
  check_result(r, "extracting");
  if (r.status != 0) {
    if (!r.out.empty()) broken("extracting", "a report after a failure");
    return;
  }
  // Every line of the report is empty, a group header or a name of the
  // source; a string literal may span lines, so its lines are looked for whole.
  size_t from = 0;
  while (from < r.out.size()) {
    size_t end = r.out.find('\n', from);
    std::string line = r.out.substr(from, end - from);
    from = end + 1;
    if (line.empty() || line == "/* MACROS */" || line == "/* IDENTIFIERS */" ||
        line == "/* STRINGS */")
      continue;
    if (source.find(line) == std::string::npos) broken("extracting", "reported " + line);
  }
}

}  // namespace ranfel_fuzz
