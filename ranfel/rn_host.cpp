// The real host: POSIX files and descriptors, and malloc with the room kept
// back for a run whose memory runs out.
#include "rn_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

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
