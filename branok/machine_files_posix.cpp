// The real machine's files: input files opened and read by descriptor,
// directory entries for the letter-case fallback, and the output files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine.h"

namespace branok {

int PosixMachine::input_open(const std::string& path, FileId* id, bool* missing) {
  *missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  return fd;
}

long PosixMachine::input_read(int fd, unsigned char* buf, size_t len) {
  ssize_t n;
  do n = read(fd, buf, len); while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void PosixMachine::input_close(int fd) { close(fd); }

bool PosixMachine::path_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool PosixMachine::directory_entries(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  names->clear();
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry != "." && entry != "..") names->push_back(entry);
  }
  closedir(d);
  return true;
}

int PosixMachine::file_create(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool PosixMachine::file_write(int fd, const char* data, size_t len) {
  return write_all(fd, data, len);
}

bool PosixMachine::file_close(int fd) { return close(fd) == 0; }

}  // namespace branok
