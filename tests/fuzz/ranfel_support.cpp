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
  ssize_t read(int handle, void* buf, std::size_t n) override {
    Open_file& f = file(handle);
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
static std::string after_warnings(const Result& r) {
  if (!r.c_mode) return r.err;
  size_t from = 0;
  while (r.err.compare(from, 8, "ranfel: ") == 0) {
    size_t end = r.err.find('\n', from);
    if (end == std::string::npos || r.err.find(" both become ", from) > end) break;
    from = end + 1;
  }
  return r.err.substr(from);
}

void check_result(const Result& r, const char* what) {
  std::string err = after_warnings(r);
  if (r.status == 0 && err.empty()) return;
  if (r.status == 1 && err.empty() && r.out.rfind("Usage :\n", 0) == 0) return;
  if (r.status == 1 && known_error(err)) return;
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
