// Text-mode input files and the path handling of the lister's host.
#include "textfile.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <vector>

namespace branok {

TextFile::~TextFile() { m_.input_close(fd_); }

namespace {

// Only A to Z are folded, and to lower case, so '_' (95) sorts before every letter: "a_" comes
// before "AB", since 95 - 98 is negative.
int ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The order of names by their letters regardless of case, as strcasecmp
// compares them: below 0, 0 or above 0.
int compare_any_case(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = ascii_lower(static_cast<unsigned char>(a[i]));
    int y = ascii_lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  // With no difference in the common length, the shorter name comes first: "foo" before "foo.h".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// By letters regardless of case, then in byte order.
bool before_any_case(const std::string& a, const std::string& b) {
  int order = compare_any_case(a, b);
  // The byte order breaks ties, so "FOO.H" stands before "foo.h" and a search by letters alone
  // lands on the smallest spelling.
  return order != 0 ? order < 0 : a < b;
}

// The entry of directory dir that matches name regardless of case.
std::string match_entry(Machine& m, const std::string& dir, const std::string& name,
                        DirectoryNames* names) {
  // dir is put straight before name, so it must be empty or end in a slash.
  if (m.path_exists(dir + name)) return name;
  if (names) return names->match(m, dir, name);
  std::vector<std::string> entries;
  if (!m.directory_entries(dir, &entries)) return "";
  std::string best;
  for (const std::string& entry : entries) {
    if (entry.size() != name.size() || strcasecmp(entry.c_str(), name.c_str()) != 0) continue;
    // Entries may come in any order; keeping the smallest makes the choice the same each time.
    if (best.empty() || entry < best) best = entry;
  }
  return best;
}

}  // namespace

std::string DirectoryNames::match(Machine& m, const std::string& dir, const std::string& name) {
  Listing& listing = dirs_[dir];
  if (!listing.read) {
    // Set before the read, so a directory that cannot be read counts as empty and is not tried
    // again until forget().
    listing.read = true;
    if (!m.directory_entries(dir, &listing.names)) listing.names.clear();
    else std::sort(listing.names.begin(), listing.names.end(), before_any_case);
  }
  // The first name not before name's letters in any case: the smallest of
  // those that match, when any does.
  auto at = std::lower_bound(listing.names.begin(), listing.names.end(), name,
                             [](const std::string& entry, const std::string& wanted) {
                               return compare_any_case(entry, wanted) < 0;
                             });
  // The search stops at the next greater name when none matches, so equality must still be
  // checked.
  if (at == listing.names.end() || compare_any_case(*at, name) != 0) return "";
  return *at;
}

std::string find_any_case(Machine& m, const std::string& path, DirectoryNames* names) {
  std::string found;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    found = "/";
    pos = 1;
  }
  // The bound includes path.size(), so a trailing slash yields one last empty part: "inc/" keeps
  // its slash.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") {
      found += part;
    } else {
      // found is empty here for the first part of a relative path, and otherwise ends in a slash,
      // as match_entry needs.
      std::string entry = match_entry(m, found, part, names);
      if (entry.empty()) return "";
      found += entry;
    }
    if (slash == std::string::npos) break;
    found += '/';
    pos = slash + 1;
  }
  return found;
}

std::unique_ptr<TextFile> TextFile::open(Machine& m, const std::string& path,
                                         std::string* found_path, DirectoryNames* names) {
  FileId id;
  bool missing = false;
  std::string where = path;
  int fd = m.input_open(where, &id, &missing);
  if (fd < 0 && missing && !path.empty()) {
    where = find_any_case(m, path, names);
    // A lookup that gives back the same spelling would only repeat the open that failed.
    if (!where.empty() && where != path) fd = m.input_open(where, &id, &missing);
  }
  if (fd < 0) return nullptr;
  TextFile* opened = new (std::nothrow) TextFile(m, fd, id);
  if (!opened) {  // the file is closed also when memory runs out
    m.input_close(fd);
    throw std::bad_alloc();
  }
  // From here the destructor closes the descriptor, also if the assignment below throws.
  std::unique_ptr<TextFile> f(opened);
  if (found_path) *found_path = where;
  return f;
}

bool TextFile::fill() {
  if (ended_) return false;
  // Keep an unread carriage return at the front: it needs the byte after it.
  size_t keep = len_ - pos_;
  for (size_t i = 0; i < keep; ++i) buf_[i] = buf_[pos_ + i];
  // base_ grows by what pos_ loses, so offset() is unchanged by a refill. With pos_ 16383 and len_
  // 16384, one byte is kept and base_ rises by 16383.
  base_ += static_cast<long long>(pos_);
  pos_ = 0;
  len_ = keep;
  // get_slow leaves at most one byte unread, and read_ahead is at least 2, so there is always room
  // to ask for a byte.
  long n = m_.input_read(fd_, buf_ + len_, read_ahead - len_);
  if (n < 0) read_failed_ = true;
  if (n <= 0) return false;
  len_ += static_cast<size_t>(n);
  return true;
}

int TextFile::get_slow() {
  if (pos_ >= len_ && !fill()) {
    ended_ = true;
    return -1;
  }
  unsigned char c = buf_[pos_];
  if (c == 26) {  // Ctrl-Z: the end of the file, whatever follows
    ended_ = true;
    // Dropping the buffered rest keeps get() from returning bytes after the Ctrl-Z, and ended_
    // stops fill() from reading more.
    pos_ = len_;
    return -1;
  }
  if (c != '\r') return buf_[pos_++];
  // The refill moves the carriage return to the front and pos_ with it. Its result can be ignored:
  // if no byte came, the next test fails and the return stands alone.
  if (pos_ + 1 >= len_) fill();
  if (pos_ + 1 < len_ && buf_[pos_ + 1] == '\n') {
    pos_ += 2;
    return '\n';
  }
  ++pos_;
  return '\r';
}

void split_path(const std::string& path, std::string* drive, std::string* dir,
                std::string* fname, std::string* ext) {
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    start = 2;
  *drive = path.substr(0, start);
  size_t last_sep = path.find_last_of("/\\");
  size_t name_start = (last_sep == std::string::npos || last_sep < start) ? start : last_sep + 1;
  *dir = path.substr(start, name_start - start);
  std::string name = path.substr(name_start);
  // Only the last component is searched, so "a.d/file" has no extension, while ".profile" is all
  // extension with an empty name.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    *fname = name;
    ext->clear();
  } else {
    *fname = name.substr(0, dot);
    *ext = name.substr(dot);
  }
}

std::string compose_path(const std::string&, const std::string& dir,
                         const std::string& fname, const std::string& ext) {
  std::string path = dir;
  for (char& c : path)
    if (c == '\\') c = '/';
  // An empty directory stays empty; a slash here would turn a relative name into one from the
  // root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += fname;
  if (!ext.empty() && ext[0] != '.') path += '.';
  path += ext;
  return path;
}

}  // namespace branok
