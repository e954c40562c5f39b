// Checked output: block writes of the output buffer with every failure seen,
// and unbuffered writes of messages to the standard error stream.
#include "rn_out.h"

#include <cstring>

namespace ranfel {

// Text for fd, or for the content being captured.
static bool put(Output& o, Host& h, const char* text, std::size_t n) {
  if (o.capture) {
    o.capture->append(text, n);
    return true;
  }
  return h.write_all(o.fd, text, n);
}

bool out_flush_quiet(Output& o, Host& h) {
  if (o.failed) return false;
  bool ok = put(o, h, o.buf, o.len);
  o.len = 0;
  if (!ok) o.failed = true;
  return ok;
}

bool out_spill(Output& o, Host& h, const char* text, std::size_t n) {
  if (!out_flush_quiet(o, h)) return false;
  if (n <= Output::size) {
    std::memcpy(o.buf, text, n);
    o.len = n;
  } else if (!put(o, h, text, n)) {
    o.failed = true;
    return false;
  }
  return true;
}

void err_write(Output& o, Host& h, const char* text, std::size_t n) {
  if (!h.write_all(o.err_fd, text, n)) o.err_failed = true;
}

}  // namespace ranfel
