// The run state's lifetime, the fatal-error exits, table memory and the
// checked writes of standard output.
#include "rn_state.h"

#include <unistd.h>

namespace ranfel {

Ranfel::Ranfel() : read_fn(::read) {}

Ranfel::~Ranfel() {
  if (yyin > 0) ::close(yyin);
  if (workfile >= 0) ::close(workfile);
  free_subst_records(subst);
  free_extract_records(extract);
  std::free(report);
}

// ---------------------------------------------------------------- records

void free_index(Name_index& ix) {
  std::free(ix.slots);
  ix.slots = nullptr;
  ix.mask = 0;
  ix.used = 0;
}

void free_subst_records(Subst_table& t) {
  for (Subst_rec*& head : t.subst_table) {
    while (head) {
      Subst_rec* next = head->next;
      std::free(head->name);
      std::free(head->replacement);
      std::free(head);
      head = next;
    }
  }
  free_index(t.index);
}

void free_extract_records(Extract_table& t) {
  for (Extract_rec*& head : t.extract_table) {
    while (head) {
      Extract_rec* next = head->next;
      std::free(head->name);
      std::free(head);
      head = next;
    }
  }
  free_index(t.index);
}

// ---------------------------------------------------------------- exits

// Writes a message and a newline to the standard error stream, after what
// standard output still holds, and ends the run with status 1.
[[noreturn]] static void stop(Ranfel& r, const std::string& message) {
  if (!r.out.failed && !out_flush_quiet(r.out)) {
    static const char write_error[] = "write error on standard output\n";
    err_write(r.out, write_error, sizeof write_error - 1);
  }
  std::string line = message + "\n";
  err_write(r.out, line.data(), line.size());
  throw Fatal_exit{1};
}

void fatal(Ranfel& r, const char* message) { stop(r, message); }

// The format with its one conversion (%s or %d) replaced by the value; the
// value is always taken as literal text.
static std::string fill_format(const char* format, const std::string& value) {
  std::string text = format;
  std::size_t at = text.find('%');
  if (at != std::string::npos && at + 1 < text.size()) text.replace(at, 2, value);
  return text;
}

void fatal1(Ranfel& r, const char* format, const char* value) {
  stop(r, fill_format(format, value));
}

void fatal1(Ranfel& r, const char* format, int value) {
  stop(r, fill_format(format, std::to_string(value)));
}

// ---------------------------------------------------------------- memory

void* rn_alloc(Ranfel& r, std::size_t n) {
  void* p = r.alloc(n);
  if (!p) fatal(r, "out of memory");
  return p;
}

char* rn_copy(Ranfel& r, const char* text, int n) {
  auto* copy = static_cast<char*>(rn_alloc(r, static_cast<std::size_t>(n) + 1));
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = '\0';
  return copy;
}

// ---------------------------------------------------------------- output

void out_spill_or_stop(Ranfel& r, const char* text, std::size_t n) {
  if (!out_spill(r.out, text, n)) fatal(r, "write error on standard output");
}

void out_flush(Ranfel& r) {
  if (!out_flush_quiet(r.out)) fatal(r, "write error on standard output");
}

}  // namespace ranfel
