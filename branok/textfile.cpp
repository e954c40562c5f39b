// Text-mode input files and the path handling of the lister's host.
#include "textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace branok {

TextFile::~TextFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {

int open_regular(const std::string& path, struct stat* st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || S_ISDIR(st->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of directory dir that matches name regardless of case.
std::string match_entry(const std::string& dir, const std::string& name) {
  if (exists(dir + name)) return name;
  // Closed also when memory runs out on the way.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.empty() ? "." : dir.c_str()), closedir);
  if (!d) return "";
  std::string best;
  while (dirent* e = readdir(d.get())) {
    std::string entry = e->d_name;
    if (entry.size() != name.size() || strcasecmp(entry.c_str(), name.c_str()) != 0) continue;
    if (best.empty() || entry < best) best = entry;
  }
  return best;
}

}  // namespace

std::string find_any_case(const std::string& path) {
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
      std::string entry = match_entry(found, part);
      if (entry.empty()) return "";
      found += entry;
    }
    if (slash == std::string::npos) break;
    found += '/';
    pos = slash + 1;
  }
  return found;
}

std::unique_ptr<TextFile> TextFile::open(const std::string& path, std::string* found_path) {
  struct stat st;
  std::string where = path;
  int fd = open_regular(where, &st);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && !path.empty()) {
    where = find_any_case(path);
    if (!where.empty() && where != path) fd = open_regular(where, &st);
  }
  if (fd < 0) return nullptr;
  TextFile* opened = new (std::nothrow) TextFile(fd);
  if (!opened) {
    close(fd);
    throw std::bad_alloc();
  }
  std::unique_ptr<TextFile> f(opened);
  f->dev_ = st.st_dev;
  f->ino_ = st.st_ino;
  if (found_path) *found_path = where;
  return f;
}

bool TextFile::fill() {
  if (ended_) return false;
  // Keep an unread carriage return at the front: it needs the byte after it.
  size_t keep = len_ - pos_;
  for (size_t i = 0; i < keep; ++i) buf_[i] = buf_[pos_ + i];
  pos_ = 0;
  len_ = keep;
  ssize_t n;
  do {
    n = read(fd_, buf_ + len_, sizeof buf_ - len_);
  } while (n < 0 && errno == EINTR);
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
