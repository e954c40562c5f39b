// Checked output: the product goes to standard output through one large
// buffer written in blocks; messages go straight to the standard error stream.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace ranfel {

struct Ranfel;

struct Output {
  int fd = 1;                                   // standard output
  int err_fd = 2;                               // standard error
  std::vector<char> buf = std::vector<char>(1 << 16);
  std::size_t len = 0;
  bool failed = false;                          // a write failed: nothing more is written
};

void out_flush(Ranfel& r);              // stops the run when the write fails
bool out_flush_quiet(Output& o);        // false when the write fails
void out_overflow(Ranfel& r, const char* text, std::size_t n);
void err_write(const Output& o, const char* text, std::size_t n);

// Appends n bytes of text to standard output.
inline void out_write(Output& o, Ranfel& r, const char* text, std::size_t n) {
  if (o.len + n <= o.buf.size()) {
    std::memcpy(o.buf.data() + o.len, text, n);
    o.len += n;
  } else {
    out_overflow(r, text, n);
  }
}

inline void out_char(Output& o, Ranfel& r, char c) {
  if (o.len < o.buf.size())
    o.buf[o.len++] = c;
  else
    out_overflow(r, &c, 1);
}

}  // namespace ranfel
