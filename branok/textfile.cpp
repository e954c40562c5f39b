// Text-mode input files and the path handling of the lister's host.
#include "textfile.h"

#include <strings.h>

#include <new>
#include <vector>

namespace branok {

TextFile::~TextFile() { m_.input_close(fd_); }

namespace {

// The entry of directory dir that matches name regardless of case.
std::string match_entry(Machine& m, const std::string& dir, const std::string& name) {
  if (m.path_exists(dir + name)) return name;
  std::vector<std::string> entries;
  if (!m.directory_entries(dir, &entries)) return "";
  std::string best;
  for (const std::string& entry : entries) {
    if (entry.size() != name.size() || strcasecmp(entry.c_str(), name.c_str()) != 0) continue;
    if (best.empty() || entry < best) best = entry;
  }
  return best;
}

}  // namespace

std::string find_any_case(Machine& m, const std::string& path) {
  std::string found;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    found = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") {
      found += part;
    } else {
      std::string entry = match_entry(m, found, part);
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
                                         std::string* found_path) {
  FileId id;
  bool missing = false;
  std::string where = path;
  int fd = m.input_open(where, &id, &missing);
  if (fd < 0 && missing && !path.empty()) {
    where = find_any_case(m, path);
    if (!where.empty() && where != path) fd = m.input_open(where, &id, &missing);
  }
  if (fd < 0) return nullptr;
  TextFile* opened = new (std::nothrow) TextFile(m, fd, id);
  if (!opened) {  // the file is closed also when memory runs out
    m.input_close(fd);
    throw std::bad_alloc();
  }
  std::unique_ptr<TextFile> f(opened);
  if (found_path) *found_path = where;
  return f;
}

bool TextFile::fill() {
  if (ended_) return false;
  // Keep an unread carriage return at the front: it needs the byte after it.
  size_t keep = len_ - pos_;
  for (size_t i = 0; i < keep; ++i) buf_[i] = buf_[pos_ + i];
  base_ += static_cast<long long>(pos_);
  pos_ = 0;
  len_ = keep;
  long n = m_.input_read(fd_, buf_ + len_, sizeof buf_ - len_);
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
    pos_ = len_;
    return -1;
  }
  if (c != '\r') return buf_[pos_++];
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
  if (!path.empty() && path.back() != '/') path += '/';
  path += fname;
  if (!ext.empty() && ext[0] != '.') path += '.';
  path += ext;
  return path;
}

}  // namespace branok
