// The character reader over several deliveries: it hands out the characters
// read_file_char would deliver, one after another, and lists the bytes it
// takes from the file in runs rather than one at a time.
#pragma once

#include <cstddef>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run_state.h"

namespace branok {

// Which delivered characters end a run of deliveries (stop[c] is 1), and
// what a scan of plain text does with a byte of the file (plain[c]): 0 the
// byte is delivered as itself and passed over, 1 it is delivered and stops
// the run, 2 the scanning state machine must look at it.
struct CharStops {
  unsigned char stop[256];
  unsigned char plain[256];
};

constexpr bool needs_state_machine(int c) {
  return c == '\\' || c == '/' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == 26;
}

template <typename Stops>
constexpr CharStops make_char_stops(Stops stops) {
  CharStops t{};
  for (int c = 0; c < 256; ++c) {
    t.stop[c] = stops(c) ? 1 : 0;
    t.plain[c] = needs_state_machine(c) ? 2 : t.stop[c];
  }
  return t;
}

// A token of at most token_max characters with zero bytes after it to 32,
// and the line its first character stands on. The text has room beyond
// for copies made 32 bytes at a time.
struct Token {
  char text[64];
  size_t len;
  int line;
};

// The first byte from p on that kinds marks (nonzero), or end.
inline const unsigned char* find_marked(const unsigned char* p, const unsigned char* end,
                                        const unsigned char* kinds) {
  for (; end - p >= 4; p += 4) {
    if (kinds[p[0]]) return p;
    if (kinds[p[1]]) return p + 1;
    if (kinds[p[2]]) return p + 2;
    if (kinds[p[3]]) return p + 3;
  }
  while (p < end && !kinds[*p]) ++p;
  return p;
}

// The first byte from p on that is an asterisk, a slash, a backslash, a
// line end, a carriage return or a Ctrl-Z, the bytes a comment's reading
// looks at (kinds marks them), or end: sixteen bytes at a step where the
// processor compares them at once.
inline const unsigned char* find_in_comment(const unsigned char* p, const unsigned char* end,
                                            const unsigned char* kinds) {
#if defined(__SSE2__)
  const __m128i star = _mm_set1_epi8('*'), slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\'), line_end = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r'), ctrl_z = _mm_set1_epi8(26);
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, star), _mm_cmpeq_epi8(v, slash)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, line_end))),
        _mm_or_si128(_mm_cmpeq_epi8(v, carriage_return), _mm_cmpeq_epi8(v, ctrl_z)));
    int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  return find_marked(p, end, kinds);
}

// One reader takes bytes from one file from its creation to finish(), and
// nothing else reads that file meanwhile. Every byte taken is listed by the
// time finish() returns; a line end is listed, and the line counted, at
// once, so that linum is always that of the last byte taken. The bytes
// taken on the current line wait for its end (or for list_taken): while a
// reader is the run's listing reader, the exit lists them before anything
// else (list_pending).
class CharReader {
 public:
  CharReader(RunState& st, TextFile& file);
  CharReader(const CharReader&) = delete;
  CharReader& operator=(const CharReader&) = delete;

  // The next character read_file_char would deliver: the flag 0, or 0 with
  // the flag 1 at the end of the file.
  int next(int* eof);

  // Characters as next() delivers them, up to the first one that stops,
  // which is returned (0 with the flag 1 at the end of the file). Those
  // before it are added to kept while it holds fewer than token_max
  // characters, or dropped when kept is null.
  int next_stop(int* eof, const CharStops& stops, Token* kept);

  // The next token of the tokenizer with no extra character; 0 at the end
  // of the file.
  int next_token(int* eof, Token* t);

  // Lists the bytes taken and not yet listed.
  void list_taken();

  // Lists what was taken and gives the file its position; the reader may
  // go on afterwards (after the file has been read by other means too).
  void finish();
  void resume() { reload(); }

 private:
  int take(int* eof);
  int take_slow(int* eof);
  // The scanning state of one call of the state machine.
  struct ScanState {
    int nesting_level = 0;
    bool comment_start = false, comment_end = false;
    bool double_quotes = false, single_quotes = false, transparent = false;
  };
  int next_from(int* eof, ScanState s);
  bool skip(const unsigned char* kinds);
  void skip_comment(int* nesting_level, bool* comment_start, bool* comment_end);
  bool skip_plain_special(ScanState* s);
  bool skip_transparent();
  void line_end();
  void reload();

  RunState& st_;
  TextFile& file_;
  const unsigned char* next_;   // the next byte of the read-ahead to take
  const unsigned char* end_;    // the end of the read-ahead
  const unsigned char* unlisted_;  // the first byte taken and not yet listed
};

// The listing reader of the run while it reads a source file: the exit
// lists what it has taken first.
class ListingReader {
 public:
  ListingReader(RunState& st, CharReader& reader) : st_(st), outer_(st.listing) {
    st.listing = &reader;
  }
  ~ListingReader() { st_.listing = outer_; }
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;

 private:
  RunState& st_;
  CharReader* outer_;
};

// Whether the len characters at text, with zero bytes after them to eight,
// are a reserved word in any case (they are two to eight characters long).
bool is_resword(const char* text, size_t len);

// Whether a token is a reserved word that is left out of the table.
inline bool is_left_out(const RunState& st, const Token& t) {
  return t.len >= 2 && t.len <= 8 && !st.do_res_wds && is_resword(t.text, t.len);
}

}  // namespace branok
