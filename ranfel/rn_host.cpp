// The real host: POSIX files and descriptors, and malloc with the room kept
// back for a run whose memory runs out.
#include "rn_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

namespace ranfel {

namespace {

constexpr std::size_t memory_reserve_size = 32 * 1024;
void* memory_reserve = nullptr;
void* volatile after_reserve = nullptr;  // held for good, where a leak checker sees it

// Called by operator new when the heap has nothing for it.
void memory_ran_out() {
  release_memory_reserve();
  throw std::bad_alloc();
}

}  // namespace

// The block after the room stays taken, so that the heap, given the room
// back, keeps it for the allocations that follow rather than returning it
// to the system.
bool keep_memory_reserve() {
  memory_reserve = std::malloc(memory_reserve_size);
  after_reserve = memory_reserve ? std::malloc(16) : nullptr;
  if (!after_reserve) return false;
  std::set_new_handler(memory_ran_out);
  return true;
}

void release_memory_reserve() {
  std::free(memory_reserve);
  memory_reserve = nullptr;
}

void* Host::alloc(std::size_t n) {
  void* p = std::malloc(n);
  if (!p) release_memory_reserve();
  return p;
}

// A host without files.
static bool no_files() {
  errno = ENOSYS;
  return false;
}
bool Host::info(int, File_info*) { return no_files(); }
bool Host::info_of(const char*, File_info*) { return no_files(); }
bool Host::resolve(const std::string&, std::string*) { return no_files(); }
int Host::create_beside(const std::string&, std::string*) {
  no_files();
  return -1;
}
bool Host::copy_mode(int, const File_info&) { return no_files(); }
void Host::start_sync(int) {}
bool Host::sync_close(int) { return no_files(); }
bool Host::rename(const std::string&, const std::string&) { return no_files(); }
bool Host::link(const std::string&, const std::string&) { return no_files(); }
bool Host::remove(const std::string&) { return no_files(); }
bool Host::sync_dir(const std::string&) { return no_files(); }

static void fill_info(const struct stat& st, File_info* fi) {
  fi->dev = st.st_dev;
  fi->ino = st.st_ino;
  fi->mode = st.st_mode;
  fi->uid = st.st_uid;
  fi->gid = st.st_gid;
  fi->nlink = st.st_nlink;
  fi->regular = S_ISREG(st.st_mode);
}

bool Posix_host::info(int handle, File_info* fi) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return false;
  fill_info(st, fi);
  return true;
}

bool Posix_host::info_of(const char* name, File_info* fi) {
  struct stat st;
  if (::stat(name, &st) != 0) return false;
  fill_info(st, fi);
  return true;
}

bool Posix_host::resolve(const std::string& name, std::string* target) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    *target = name;
    return true;
  }
  char* real = ::realpath(name.c_str(), nullptr);
  if (!real) return false;
  *target = real;
  std::free(real);
  return true;
}

int Posix_host::create_beside(const std::string& path, std::string* made) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = dir + "." + base + ".ranfel-XXXXXX";
  int fd = ::mkostemp(&name[0], O_CLOEXEC);
  if (fd >= 0) *made = std::move(name);  // no allocation once the file exists
  return fd;
}

// A new file has the owner and group of the process already, most often.
bool Posix_host::copy_mode(int handle, const File_info& like) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return false;
  if ((st.st_uid != like.uid || st.st_gid != like.gid) && ::fchown(handle, like.uid, like.gid) != 0 &&
      errno != EPERM)
    return false;
  return ::fchmod(handle, like.mode & 07777) == 0;
}

// Where the system can, the disk starts on the content now, so that the
// flush later waits for less.
void Posix_host::start_sync(int handle) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

// The data and the size are what the rename needs on the disk.
bool Posix_host::sync_close(int handle) {
  bool synced = ::fdatasync(handle) == 0;
  int saved = errno;
  bool closed = ::close(handle) == 0;
  if (!synced) errno = saved;
  return synced && closed;
}

bool Posix_host::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Posix_host::link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool Posix_host::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool Posix_host::sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
  ::close(fd);
  return ok;
}

int Posix_host::open_read(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

ssize_t Posix_host::read(int handle, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(handle, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

void Posix_host::close(int handle) { ::close(handle); }

// Goes on after short writes and interruptions.
bool Posix_host::write_all(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, text, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

Host& posix_host() {
  static Posix_host host;
  return host;
}

}  // namespace ranfel
