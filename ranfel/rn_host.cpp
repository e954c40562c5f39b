// The real host: POSIX files and descriptors, and malloc.
#include "rn_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ranfel {

void* Host::alloc(std::size_t n) { return std::malloc(n); }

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
