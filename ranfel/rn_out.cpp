// Checked output: block writes of the output buffer with every failure seen,
// and unbuffered writes of messages to the standard error stream.
#include "rn_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ranfel {

// Writes all n bytes to fd, going on after short writes and interruptions.
static bool write_all(int fd, const char* text, std::size_t n) {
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

bool out_flush_quiet(Output& o) {
  if (o.failed) return false;
  bool ok = write_all(o.fd, o.buf, o.len);
  o.len = 0;
  if (!ok) o.failed = true;
  return ok;
}

bool out_spill(Output& o, const char* text, std::size_t n) {
  if (!out_flush_quiet(o)) return false;
  if (n <= Output::size) {
    std::memcpy(o.buf, text, n);
    o.len = n;
  } else if (!write_all(o.fd, text, n)) {
    o.failed = true;
    return false;
  }
  return true;
}

void err_write(const Output& o, const char* text, std::size_t n) {
  (void)write_all(o.err_fd, text, n);
}

}  // namespace ranfel
