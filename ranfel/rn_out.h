// Checked output, the lowest layer above the host: the product goes to
// standard output through one large buffer written in blocks; messages go
// straight to the standard error stream.  Failures are returned, never
// acted on here.
#pragma once

#include <cstddef>

#include "rn_host.h"

namespace ranfel {

struct Output {
  static constexpr std::size_t size = 1 << 16;
  int fd = 1;      // standard output
  int err_fd = 2;  // standard error
  char buf[size];
  std::size_t len = 0;
  bool failed = false;  // a write failed: nothing more is written
};

// Writes what the buffer holds; false when the write fails (now or before).
bool out_flush_quiet(Output& o, Host& h);
// The buffer cannot take n more bytes: writes it out, then keeps the text (a
// long text goes straight through).  False when a write fails.
bool out_spill(Output& o, Host& h, const char* text, std::size_t n);
void err_write(const Output& o, Host& h, const char* text, std::size_t n);

}  // namespace ranfel
