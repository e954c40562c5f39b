// The run state's lifetime, the fatal-error exits, table memory and the
// checked writes of standard output.
#include "rn_state.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ranfel {

Ranfel::Ranfel() = default;

Ranfel::~Ranfel() {
  if (yyin >= 0 && !yyin_is_stdin) host->close(yyin);
  if (workfile >= 0) host->close(workfile);
  free_subst_records(subst);
  free_extract_records(extract);
  free_names(cuts.met);
  std::free(report);
}

// ---------------------------------------------------------------- records

void free_index(Name_index& ix) {
  for (std::uint32_t i = 0; i < ix.n_blocks; ++i) std::free(ix.blocks[i]);
  std::free(ix.blocks);
  std::free(ix.slots);
  ix = Name_index{};
}

void free_names(Name_set& s) {
  std::free(s.shorts);
  std::free(s.longs);
  std::free(s.long_table);
  s.shorts = nullptr;
  s.short_slots = &Name_set::no_short;
  s.short_mask = s.short_count = 0;
  s.longs = nullptr;
  s.long_count = s.long_room = 0;
  s.long_table = nullptr;
  s.long_slots = &Name_set::no_long;
  s.long_mask = 0;
}

void free_subst_records(Subst_table& t) {
  free_index(t.index);
}

void free_extract_records(Extract_table& t) {
  for (Extract_rec*& head : t.extract_table) head = nullptr;
  free_index(t.index);
  std::memset(t.recent, 0, sizeof t.recent);
  free_names(t.ignored);
  t.ignoring = false;
}

// ---------------------------------------------------------------- exits
//
// The exits allocate nothing: they also end a run that has run out of memory.

namespace {

// One line for the standard error stream, gathered in a fixed block so that
// it usually goes out in one write.
// Lines may also be gathered in a larger block of the caller's, written
// when it is full and at the end.
struct Message {
  Message(Output& o, Host& h) : out(o), host(h) {}
  Message(Output& o, Host& h, char* block, std::size_t size) : out(o), host(h), text(block), room(size) {}
  Output& out;
  Host& host;
  char line[512];
  char* text = line;
  std::size_t room = sizeof line;
  std::size_t len = 0;

  void add(const char* s, std::size_t n) {
    if (len + n > room) {
      err_write(out, host, text, len);
      len = 0;
      if (n > room) return err_write(out, host, s, n);
    }
    std::memcpy(text + len, s, n);
    len += n;
  }
  void add(const char* s) { add(s, std::strlen(s)); }
  void add(std::string_view s) { add(s.data(), s.size()); }
  void add_number(long long value) {
    char digits[24];
    char* p = digits + sizeof digits;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do *--p = static_cast<char>('0' + magnitude % 10);
    while (magnitude /= 10);
    if (value < 0) *--p = '-';
    add(p, static_cast<std::size_t>(digits + sizeof digits - p));
  }
  void end() {
    add("\n", 1);
    flush();
  }
  void flush() {
    if (len) err_write(out, host, text, len);
    len = 0;
  }
};

// What standard output still holds goes out before any message, and the
// warnings of truncation waiting for the standard error stream.  The new
// content of a source being edited in place is dropped: the run stops.
void flush_before_message(Ranfel& r) {
  if (r.out.capture) {
    r.out.capture = nullptr;
    r.out.len = 0;
  }
  if (!r.out.failed && !out_flush_quiet(r.out, *r.host)) {
    static const char write_error[] = "write error on standard output\n";
    err_write(r.out, *r.host, write_error, sizeof write_error - 1);
  }
  flush_warnings(r);
}

// The format with its one conversion (%s or %d) replaced by the value, and
// a newline; the value is always taken as literal text.  With a line, the
// message begins with the current input's name and that line.
void write_filled(Ranfel& r, const char* format, const char* value, long long line = 0) {
  flush_before_message(r);
  Message m(r.out, *r.host);
  if (line > 0) {
    m.add("ranfel: ");
    m.add(r.input_name);
    m.add(":", 1);
    m.add_number(line);
    m.add(": ", 2);
  }
  const char* at = std::strchr(format, '%');
  if (at && at[1] && value) {
    m.add(format, static_cast<std::size_t>(at - format));
    m.add(value);
    m.add(at + 2);
  } else {
    m.add(format);
  }
  m.end();
}

}  // namespace

// One warning for each text that two or more names were written as, in the
// order in which a second name came to it, the warnings written in blocks: "ranfel: a.c:12: a and b both
// become c", or with more names "a, b and d all become c".
static void write_collisions(Ranfel& r) noexcept {
  Cut_table& t = r.cuts;
  char block[4096];  // the warnings gathered for one write
  Message m(r.out, *r.host, block, sizeof block);
  for (; t.warned < t.collisions.size(); ++t.warned) {
    const Cut_table::Alike& alike = t.collisions[t.warned];
    m.add("ranfel: ");
    m.add(t.files[static_cast<std::size_t>(alike.file)]);
    m.add(":", 1);
    m.add_number(alike.line);
    m.add(": ", 2);
    std::size_t n = alike.names.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) m.add(i + 1 == n ? " and " : ", ");
      m.add(alike.names[i]);
    }
    m.add(n == 2 ? " both become " : " all become ");
    m.add(alike.text);
    m.add("\n", 1);
  }
  m.flush();
}

void flush_warnings(Ranfel& r) noexcept { write_collisions(r); }

// Sixty-four bytes a round where the processor has SSE2 (every x86-64):
// the matches of up to 63 rounds summed in byte lanes (at most four a lane
// a round), then added up.
static inline long long newlines_in(const char* from, const char* to) {
  long long n = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  auto matches = [&](int k) {  // -1 in each lane of the k-th 16 bytes that holds a newline
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)), newline);
  };
  while (to - from >= 64) {
    __m128i lanes = _mm_setzero_si128();
    for (int round = 0; round < 63 && to - from >= 64; ++round, from += 64) {
      __m128i four = _mm_add_epi8(_mm_add_epi8(matches(0), matches(1)), _mm_add_epi8(matches(2), matches(3)));
      lanes = _mm_sub_epi8(lanes, four);
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
  for (; to - from >= 16; from += 16)
    n += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(matches(0))));
#endif
  for (; from < to; ++from) n += *from == '\n';
  return n;
}

long long count_newlines(const char* from, const char* to) { return newlines_in(from, to); }

void count_block_lines(Scanner::Read_ahead& a) {
  constexpr int chunk = Scanner::read_size;
  std::uint32_t n = 0;
  a.lines_in[0] = 0;
  for (int k = 0; k * chunk < a.len; ++k) {
    const char* from = a.block + k * chunk;
    n += static_cast<std::uint32_t>(newlines_in(from, from + std::min(chunk, a.len - k * chunk)));
    a.lines_in[k + 1] = n;
  }
}

long long handed_newlines(const Scanner& s) {
  const Scanner::Read_ahead& a = s.ahead;
  if (!a.count_lines) return 0;
  constexpr int chunk = Scanner::read_size;
  if (a.pos == a.len) return a.lines_before + a.lines_in[(a.len + chunk - 1) / chunk];
  // a refill that went on into this block (only a block of a size other than
  // 512 k) leaves the bytes handed on past the block's first 512 k
  int k = a.pos / chunk;
  long long n = a.lines_before + a.lines_in[k];
  if (a.pos > k * chunk) n += newlines_in(a.block + k * chunk, a.block + a.pos);
  return n;
}

long long line_at(const Ranfel& r, int pos) {
  const Scanner& s = r.scan;
  int from = pos < 0 ? 0 : pos;
  if (from > s.last_filled) return 1 + handed_newlines(s);
  long long after = count_newlines(s.buf + from, s.buf + s.last_filled + 1);
  if (s.hold_pos >= from && s.hold_pos <= s.last_filled)  // the NUL after the token stands for its byte
    after += s.hold_char == '\n';
  return 1 + handed_newlines(s) - after;
}

void fatal_at(Ranfel& r, long long line, const char* format, const char* value) {
  write_filled(r, format, value, r.Cmode ? line : 0);
  throw Fatal_exit{1};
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
