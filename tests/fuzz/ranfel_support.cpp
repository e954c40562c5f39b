// The substituter's fuzz support: a host with its files in memory (and the
// file operations of an edit in place on them), in-process runs, common
// checks.
#include "ranfel_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

#include "rn_main.h"

namespace ranfel_fuzz {

namespace {

// Files held in memory by name, with identities, modes and links, and the
// file operations of an edit in place on them; standard output and error
// collected.  One of the file operations can be made to fail.
struct Memory_host : ranfel::Host {
  std::map<std::string, std::shared_ptr<Tree_file>, std::less<>> files;
  std::map<std::string, std::string, std::less<>> symlinks;  // name: the name it leads to
  struct Open_file {
    std::shared_ptr<Tree_file> file;  // null: the handle is free
    std::size_t at = 0;
    bool made = false;  // a file made beside a source, open for writing
  };
  static constexpr int first_handle = 3;  // below it: the output descriptors
  std::vector<Open_file> handles;
  std::string out, err;
  unsigned long next_ino = 1;
  unsigned long made_count = 0;
  int fail_at = 0;  // the file operation that fails, counted from 1; 0: none
  int calls = 0;

  // The next file operation: true when it is the one to fail.
  bool fails(int error) {
    if (++calls != fail_at) return false;
    errno = error;
    return true;
  }
  std::shared_ptr<Tree_file> make_file(const std::string& data, unsigned mode) {
    auto f = std::make_shared<Tree_file>();
    f->data = data;
    f->ino = next_ino++;
    f->mode = mode;
    f->links = 1;
    return f;
  }
  // The name a name leads to, its symbolic links followed.
  std::string followed(std::string_view name) const {
    std::string at(name);
    for (int hops = 0; hops < 8; ++hops) {
      auto link = symlinks.find(at);
      if (link == symlinks.end()) break;
      at = link->second;
    }
    return at;
  }
  std::shared_ptr<Tree_file> file_of(std::string_view name) const {
    auto found = files.find(followed(name));
    return found == files.end() ? nullptr : found->second;
  }
  int open_handle(std::shared_ptr<Tree_file> f, bool made) {
    std::size_t h = 0;
    while (h < handles.size() && handles[h].file) ++h;
    if (h == handles.size()) handles.emplace_back();
    handles[h] = {std::move(f), 0, made};
    return static_cast<int>(h) + first_handle;
  }
  Open_file* handle_of(int handle) {
    std::size_t h = static_cast<std::size_t>(handle - first_handle);
    if (handle < first_handle || h >= handles.size() || !handles[h].file) return nullptr;
    return &handles[h];
  }
  Open_file& file(int handle) {
    Open_file* f = handle_of(handle);
    if (!f) broken("memory host", "a handle that is not open: " + std::to_string(handle));
    return *f;
  }

  int open_read(const char* name) override {
    if (fails(EIO)) return -1;
    std::shared_ptr<Tree_file> f = file_of(name);
    if (!f) {
      errno = ENOENT;
      return -1;
    }
    return open_handle(f, false);
  }
  // Standard input: empty, and never closed.
  static constexpr int stdin_fd = 1 << 20;
  Open_file stdin_file;
  int stdin_handle() override {
    stdin_file = {std::make_shared<Tree_file>(), 0, false};
    return stdin_fd;
  }
  ssize_t read(int handle, void* buf, std::size_t n) override {
    Open_file& f = handle == stdin_fd ? stdin_file : file(handle);
    if (fails(EIO)) return -1;
    std::size_t count = std::min(n, f.file->data.size() - f.at);
    std::memcpy(buf, f.file->data.data() + f.at, count);
    f.at += count;
    return static_cast<ssize_t>(count);
  }
  void close(int handle) override { file(handle).file = nullptr; }
  bool write_all(int fd, const char* text, std::size_t n) override {
    if (fd == 1 || fd == 2) {
      (fd == 2 ? err : out).append(text, n);
      return true;
    }
    Open_file& f = file(fd);
    if (!f.made) broken("memory host", "a write to a file open for reading");
    if (fails(ENOSPC)) return false;
    f.file->data.append(text, n);
    return true;
  }
  void fill(const Tree_file& f, ranfel::File_info* fi) {
    fi->dev = 1;
    fi->ino = f.ino;
    fi->mode = f.mode;
    fi->uid = fi->gid = 0;
    fi->nlink = static_cast<nlink_t>(f.links);
    fi->regular = true;
  }
  bool info(int handle, ranfel::File_info* fi) override {
    Open_file* f = handle_of(handle);  // standard output and input are no files here
    if (!f || fails(EIO)) return false;
    fill(*f->file, fi);
    return true;
  }
  bool info_of(const char* name, ranfel::File_info* fi) override {
    if (fails(EIO)) return false;
    std::shared_ptr<Tree_file> f = file_of(name);
    if (!f) {
      errno = ENOENT;
      return false;
    }
    fill(*f, fi);
    return true;
  }
  bool resolve(const std::string& name, std::string* target) override {
    if (fails(EIO)) return false;
    std::string at = followed(name);
    if (!files.count(at)) {
      errno = ENOENT;
      return false;
    }
    *target = at;
    return true;
  }
  int create_beside(const std::string& path, std::string* made) override {
    if (fails(EIO)) return -1;
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name;
    do name = dir + "." + base + ".ranfel-" + std::to_string(made_count++);
    while (files.count(name) || symlinks.count(name));
    std::shared_ptr<Tree_file> f = make_file("", 0100600);
    files[name] = f;
    *made = name;
    return open_handle(f, true);
  }
  bool copy_mode(int handle, const ranfel::File_info& like) override {
    Open_file& f = file(handle);
    if (fails(EPERM)) return false;
    f.file->mode = (f.file->mode & ~07777u) | (static_cast<unsigned>(like.mode) & 07777u);
    return true;
  }
  void start_sync(int handle) override { file(handle); }
  bool sync_close(int handle) override {
    file(handle).file = nullptr;
    return !fails(EIO);
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (fails(EIO)) return false;
    auto f = files.find(from);
    if (f == files.end()) {
      errno = ENOENT;
      return false;
    }
    std::shared_ptr<Tree_file> moved = f->second;
    files.erase(f);
    auto old = files.find(to);
    if (old != files.end()) --old->second->links;
    symlinks.erase(to);
    files[to] = moved;
    return true;
  }
  bool link(const std::string& from, const std::string& to) override {
    if (fails(EIO)) return false;
    std::shared_ptr<Tree_file> f = file_of(from);
    if (!f) {
      errno = ENOENT;
      return false;
    }
    if (files.count(to) || symlinks.count(to)) {
      errno = EEXIST;
      return false;
    }
    ++f->links;
    files[to] = f;
    return true;
  }
  bool remove(const std::string& path) override {
    if (fails(EIO)) return false;
    auto f = files.find(path);
    if (f == files.end()) {
      errno = ENOENT;
      return false;
    }
    --f->second->links;
    files.erase(f);
    return true;
  }
  bool sync_dir(const std::string&) override { return !fails(EIO); }
  bool all_closed() const {
    for (const Open_file& f : handles)
      if (f.file) return false;
    return true;
  }
};

Memory_host& host() {
  static Memory_host* h = new Memory_host;
  return *h;
}

}  // namespace

void reset(const std::map<std::string, std::string>& files) {
  Memory_host& h = host();
  h.files.clear();
  h.symlinks.clear();
  h.fail_at = 0;
  h.next_ino = 1;  // the same files get the same identities after every reset
  h.made_count = 0;
  for (const auto& f : files) h.files.emplace(f.first, h.make_file(f.second, 0100644));
}

void set_mode(const std::string& name, unsigned mode) {
  auto f = host().files.find(name);
  if (f != host().files.end()) f->second->mode = mode;
}

bool add_symlink(const std::string& name, const std::string& target) {
  Memory_host& h = host();
  if (h.files.count(name) || h.symlinks.count(name)) return false;
  h.symlinks[name] = target;
  return true;
}

bool add_hard_link(const std::string& name, const std::string& existing) {
  Memory_host& h = host();
  auto f = h.files.find(existing);
  if (f == h.files.end() || h.files.count(name) || h.symlinks.count(name)) return false;
  ++f->second->links;
  h.files[name] = f->second;
  return true;
}

void fail_call(int n) { host().fail_at = n; }

std::map<std::string, Tree_file> tree() {
  std::map<std::string, Tree_file> t;
  for (const auto& f : host().files) t[f.first] = *f.second;
  return t;
}

std::map<std::string, std::string> symlinks() {
  std::map<std::string, std::string> s;
  for (const auto& l : host().symlinks) s[l.first] = l.second;
  return s;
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
  h.calls = 0;
  int status = ranfel::ranfel_run(*r, static_cast<int>(argv.size()) - 1, argv.data());
  r->~Ranfel();
  if (!h.all_closed()) broken("memory host", "a handle left open after the run");
  int calls = h.calls;
  h.fail_at = 0;
  bool c_mode = false;
  for (const std::string& w : words)
    if (w.size() >= 2 && w[0] == '-' && (w[1] == 'c' || w[1] == 'C')) c_mode = true;
  return {status, h.out, h.err, c_mode, calls};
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
  // an edit in place refused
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
  // a rename that failed after others: which sources changed and which did not
  if (err.rfind("ranfel: ", 0) == 0 && err.find(": cannot rename its new content over it (") != std::string::npos &&
      err.find("\nranfel: changed:") != std::string::npos && err.find("\nranfel: not changed:") != std::string::npos &&
      ends_with("\n"))
    return true;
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

static std::string after_warnings_of(const Result& r, const std::string& err_text) {
  size_t from = 0;
  for (;;) {
    size_t end = err_text.find('\n', from);
    if (end == std::string::npos || !is_warning(err_text.substr(from, end - from))) break;
    from = end + 1;
  }
  std::string rest = err_text.substr(from);
  if (r.status == 0 && !rest.empty() && rest.find('\n') == rest.size() - 1 && is_summary(rest.substr(0, rest.size() - 1)))
    return "";
  return rest;
}

// After a failed edit in place, a file made beside a source that could
// not be removed is named on a line of its own at the end.
static bool is_unremoved(const std::string& line) {
  return line.compare(0, 8, "ranfel: ") == 0 && line.find(": cannot be removed (") != std::string::npos &&
         line.back() == ')';
}

static std::string after_warnings(const Result& r) {
  if (!r.c_mode) return r.err;
  std::string err = r.err;
  while (!err.empty()) {
    size_t start = err.rfind('\n', err.size() - 2);
    start = start == std::string::npos ? 0 : start + 1;
    if (r.status != 1 || !is_unremoved(err.substr(start, err.size() - 1 - start))) break;
    err.erase(start);
  }
  return after_warnings_of(r, err);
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
