// Checked output, the lowest layer above the host: the product goes to
// standard output through one large buffer written in blocks (or, while a
// source is edited in place, into that source's new content); messages go
// straight to the standard error stream.  Failures are returned or noted,
// never acted on here.
#pragma once

#include <cstddef>
#include <string>

#include "rn_host.h"

namespace ranfel {

struct Output {
  static constexpr std::size_t size = 1 << 16;
  int fd = 1;      // standard output
  int err_fd = 2;  // standard error
  char buf[size];
  std::size_t len = 0;
  bool failed = false;      // a write failed: nothing more is written
  bool err_failed = false;  // a write to the standard error stream failed
  std::string* capture = nullptr;  // where the buffer goes instead of fd, when set
};

// Writes what the buffer holds; false when the write fails (now or before).
bool out_flush_quiet(Output& o, Host& h);
// The buffer cannot take n more bytes: writes it out, then keeps the text (a
// long text goes straight through).  False when a write fails.
bool out_spill(Output& o, Host& h, const char* text, std::size_t n);
// A failed write is noted in err_failed.
void err_write(Output& o, Host& h, const char* text, std::size_t n);

}  // namespace ranfel
