// The real machine's files: input files opened and read by descriptor,
// directory entries for the letter-case fallback, and the output files and
// directories.
// A path too long for the system to take whole (one under a deep working
// directory, say) is opened relative to the working directory, or through
// the descriptors of the directories on its way.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "machine.h"

namespace branok {

namespace {

// The directory that holds the last component of a path, open as a
// descriptor (or the working directory), and that component.
class PathAt {
 public:
  explicit PathAt(const std::string& path);
  ~PathAt() {
    if (dir_ >= 0) close(dir_);
  }
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  bool ok() const { return ok_; }
  int dir() const { return dir_ >= 0 ? dir_ : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }

 private:
  bool enter(const std::string& dirs);

  int dir_ = -1;
  bool ok_ = true;
  std::string name_;
};

// Where the piece of dirs that begins at from ends: after as many whole
// directories as a path the system takes can hold.
size_t piece_end(const std::string& dirs, size_t from) {
  if (dirs.size() - from < PATH_MAX) return dirs.size();
  size_t slash = dirs.rfind('/', from + PATH_MAX - 2);
  if (slash == std::string::npos || slash < from) slash = dirs.find('/', from);
  return slash + 1;
}

PathAt::PathAt(const std::string& path) {
  if (path.find('\0') != std::string::npos) {  // the system would read only its start
    ok_ = false;
    errno = ENOENT;
    return;
  }
  if (path.size() < PATH_MAX) {
    name_ = path;
    return;
  }
  std::string cwd = current_directory();
  std::string rest = path;
  if (!cwd.empty() && rest.compare(0, cwd.size(), cwd) == 0 && rest.size() > cwd.size() &&
      rest[cwd.size()] == '/')
    rest.erase(0, cwd.size() + 1);
  if (rest.size() < PATH_MAX) {
    name_ = rest.empty() ? "." : rest;
    return;
  }
  size_t last = rest.find_last_of('/', rest.size() - 2);
  if (last == std::string::npos) {
    name_ = rest;
    return;
  }
  name_ = rest.substr(last + 1);
  ok_ = enter(rest.substr(0, last + 1));
}

// Opens each piece of dirs in turn, from the root for an absolute path.
bool PathAt::enter(const std::string& dirs) {
  for (size_t from = 0; from < dirs.size();) {
    size_t end = piece_end(dirs, from);
    std::string piece = dirs.substr(from, end - from);
    int next = openat(dir(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int saved = errno;
    if (dir_ >= 0) close(dir_);
    dir_ = next;
    if (next < 0) {
      errno = saved;
      return false;
    }
    from = end;
  }
  return true;
}

}  // namespace

int PosixMachine::input_open(const std::string& path, FileId* id, bool* missing) {
  *missing = false;
  PathAt at(path);
  int fd = at.ok() ? openat(at.dir(), at.name(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    *missing = errno == ENOENT || errno == ENOTDIR;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  id->device = static_cast<unsigned long long>(st.st_dev);
  id->inode = static_cast<unsigned long long>(st.st_ino);
  if (fd < static_cast<int>(regular_inputs_.size())) regular_inputs_[fd] = S_ISREG(st.st_mode);
  return fd;
}

long PosixMachine::input_read(int fd, unsigned char* buf, size_t len) {
  show_before_read(fd >= 0 && fd < static_cast<int>(regular_inputs_.size()) && regular_inputs_[fd]);
  ssize_t n;
  do n = read(fd, buf, len); while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void PosixMachine::input_close(int fd) {
  if (fd >= 0 && fd < static_cast<int>(regular_inputs_.size())) regular_inputs_[fd] = false;
  close(fd);
}

bool PosixMachine::path_identity(const std::string& path, FileId* id) {
  PathAt at(path);
  struct stat st;
  if (!at.ok() || fstatat(at.dir(), at.name(), &st, 0) != 0) return false;
  id->device = static_cast<unsigned long long>(st.st_dev);
  id->inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

bool PosixMachine::path_exists(const std::string& path) {
  PathAt at(path);
  struct stat st;
  return at.ok() && fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PosixMachine::directory_entries(const std::string& dir, std::vector<std::string>* names) {
  std::string path = dir.empty() ? "." : dir;
  PathAt at(path);
  int fd = at.ok() ? openat(at.dir(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* opened = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!opened) {
    if (fd >= 0) close(fd);
    return false;
  }
  // Closed also when memory runs out on the way.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opened, closedir);
  names->clear();
  while (dirent* e = readdir(d.get())) {
    std::string entry = e->d_name;
    if (entry != "." && entry != "..") names->push_back(entry);
  }
  return true;
}

int PosixMachine::file_create(const std::string& path) {
  PathAt at(path);
  return at.ok() ? openat(at.dir(), at.name(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
}

bool PosixMachine::file_write(int fd, const char* data, size_t len) {
  return write_all(fd, data, len);
}

bool PosixMachine::file_close(int fd) { return close(fd) == 0; }

bool PosixMachine::make_directory(const std::string& path) {
  PathAt at(path);
  if (!at.ok()) return false;
  if (mkdirat(at.dir(), at.name(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && fstatat(at.dir(), at.name(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool PosixMachine::remove_file(const std::string& path) {
  PathAt at(path);
  return at.ok() && unlinkat(at.dir(), at.name(), 0) == 0;
}

bool PosixMachine::remove_empty_directory(const std::string& path) {
  PathAt at(path);
  return at.ok() && unlinkat(at.dir(), at.name(), AT_REMOVEDIR) == 0;
}

// Opened without following a symbolic link and without waiting on a FIFO;
// only a regular file of one name is written over.
int PosixMachine::file_rewrite(const std::string& path) {
  PathAt at(path);
  if (!at.ok()) return -1;
  int fd = openat(at.dir(), at.name(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  bool missing = fd < 0 && errno == ENOENT;
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) return fd;
    close(fd);
  }
  if (!missing) unlinkat(at.dir(), at.name(), 0);
  return openat(at.dir(), at.name(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// A file already of that size is not cut: cutting costs the system as much
// as a small write even where nothing goes.
bool PosixMachine::file_close_cut(int fd, size_t size) {
  struct stat st;
  bool same = fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(size);
  bool cut = same || ftruncate(fd, static_cast<off_t>(size)) == 0;
  return close(fd) == 0 && cut;
}

std::FILE* PosixMachine::log_create(const std::string& path) {
  int fd = PosixMachine::file_create(path);
  std::FILE* log = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (fd >= 0 && !log) close(fd);
  return log;
}

bool PosixMachine::log_close(std::FILE* log) { return std::fclose(log) == 0; }

}  // namespace branok
