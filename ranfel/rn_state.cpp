// The run state's lifetime, the fatal-error exits, table memory and the
// checked writes of standard output.
#include "rn_state.h"

namespace ranfel {

Ranfel::Ranfel() = default;

Ranfel::~Ranfel() {
  if (yyin >= 0) host->close(yyin);
  if (workfile >= 0) host->close(workfile);
  free_subst_records(subst);
  free_extract_records(extract);
  std::free(report);
}

// ---------------------------------------------------------------- records

void free_index(Name_index& ix) {
  for (std::uint32_t i = 0; i < ix.n_blocks; ++i) std::free(ix.blocks[i]);
  std::free(ix.blocks);
  std::free(ix.slots);
  ix = Name_index{};
}

void free_subst_records(Subst_table& t) {
  free_index(t.index);
}

void free_extract_records(Extract_table& t) {
  for (Extract_rec*& head : t.extract_table) head = nullptr;
  free_index(t.index);
  std::memset(t.recent, 0, sizeof t.recent);
}

// ---------------------------------------------------------------- exits
//
// The exits allocate nothing: they also end a run that has run out of memory.

namespace {

// One line for the standard error stream, gathered in a fixed block so that
// it usually goes out in one write.
struct Message {
  Message(const Output& o, Host& h) : out(o), host(h) {}
  const Output& out;
  Host& host;
  char text[512];
  std::size_t len = 0;

  void add(const char* s, std::size_t n) {
    if (len + n > sizeof text) {
      err_write(out, host, text, len);
      len = 0;
      if (n > sizeof text) return err_write(out, host, s, n);
    }
    std::memcpy(text + len, s, n);
    len += n;
  }
  void add(const char* s) { add(s, std::strlen(s)); }
  void end() {
    add("\n", 1);
    err_write(out, host, text, len);
  }
};

// What standard output still holds goes out before any message, and the
// warnings of truncation waiting for the standard error stream.
void flush_before_message(Ranfel& r) {
  if (!r.out.failed && !out_flush_quiet(r.out, *r.host)) {
    static const char write_error[] = "write error on standard output\n";
    err_write(r.out, *r.host, write_error, sizeof write_error - 1);
  }
  flush_warnings(r);
}

// The format with its one conversion (%s or %d) replaced by the value, and
// a newline; the value is always taken as literal text.
void write_filled(Ranfel& r, const char* format, const char* value) {
  flush_before_message(r);
  Message m(r.out, *r.host);
  const char* at = std::strchr(format, '%');
  if (at && at[1]) {
    m.add(format, static_cast<std::size_t>(at - format));
    m.add(value);
    m.add(at + 2);
  } else {
    m.add(format);
  }
  m.end();
}

}  // namespace

void flush_warnings(Ranfel& r) noexcept {
  if (r.cuts.pending.empty()) return;
  err_write(r.out, *r.host, r.cuts.pending.data(), r.cuts.pending.size());
  r.cuts.pending.clear();
}

int report_fatal(Ranfel& r, const char* message) noexcept {
  flush_before_message(r);
  Message m(r.out, *r.host);
  m.add(message);
  m.end();
  return 1;
}

void fatal(Ranfel& r, const char* message) { throw Fatal_exit{report_fatal(r, message)}; }

void fatal1(Ranfel& r, const char* format, const char* value) {
  write_filled(r, format, value);
  throw Fatal_exit{1};
}

void fatal1(Ranfel& r, const char* format, int value) {
  char digits[16];
  char* p = digits + sizeof digits;
  *--p = '\0';
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do *--p = static_cast<char>('0' + magnitude % 10);
  while (magnitude /= 10);
  if (value < 0) *--p = '-';
  write_filled(r, format, p);
  throw Fatal_exit{1};
}

// ---------------------------------------------------------------- memory

void* rn_alloc(Ranfel& r, std::size_t n) {
  void* p = r.host->alloc(n);
  if (!p) fatal(r, "out of memory");
  return p;
}

// ---------------------------------------------------------------- output

void out_spill_or_stop(Ranfel& r, const char* text, std::size_t n) {
  if (!out_spill(r.out, *r.host, text, n)) fatal(r, "write error on standard output");
}

void out_flush(Ranfel& r) {
  if (!out_flush_quiet(r.out, *r.host)) fatal(r, "write error on standard output");
}

}  // namespace ranfel
