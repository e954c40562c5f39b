// The scanner's rules, built by hand into one deterministic automaton over
// classes of characters: the thirteen rules of old C, or with -c those of
// today's C.  Each state knows which rule it accepts in each start
// condition; the first-listed rule wins a tie.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rn_words.h"

namespace ranfel {

// The rules in their order of priority; 0 accepts nothing.
enum Rule : std::uint8_t {
  NO_RULE = 0,
  RULE_COMMENT = 1,    // /*
  RULE_INCLUDE = 2,    // #include <name>
  RULE_IFDEF = 3,      // #ifdef, #ifndef
  RULE_DEFINE = 4,     // #define and the blanks after it
  RULE_DIRECTIVE = 5,  // any other # word
  RULE_KEYWORD = 6,    // the 32 keywords
  RULE_STRING = 7,     // "..."
  RULE_CHAR = 8,       // '...'
  RULE_MACRO = 9,      // a name in the macro-name condition
  RULE_IDENT = 10,     // a name
  RULE_NEWLINE = 11,   // \n
  RULE_HEX = 12,       // 0x and one hexadecimal digit
  RULE_OTHER = 13,     // any other single character
  // Only with -c:
  RULE_LINE_COMMENT = 14,  // //
  RULE_NUMBER = 15,        // a preprocessing number
  RULE_OPEN_LITERAL = 16,  // a literal that its line end leaves open
};

enum Start_condition { NORMAL = 0, MACRO_NAME = 1 };

// What the scanner's quick path makes of a token's first byte: the
// automaton decides, a token of its own, the start of a name, of a
// directive ('#'), of a comment or a slash alone ('/'), of a hexadecimal
// prefix or a zero alone (old C's '0'), of a number (today's C's digits)
// or of a number or a dot alone (today's C's '.').
enum Quick_kind : std::uint8_t {
  QUICK_NONE = 0,
  QUICK_SINGLE,
  QUICK_NAME,
  QUICK_HASH,
  QUICK_SLASH,
  QUICK_ZERO,
  QUICK_NUMBER,
  QUICK_DOT,
};

// Fixed tables, so that building the automaton allocates nothing.
struct Automaton {
  static constexpr int max_states = 512;
  static constexpr int max_classes = 256;
  static constexpr int dead = 0;
  static constexpr int start = 1;
  int n_states = 0;
  int n_classes = 0;
  std::uint8_t char_class[256] = {};
  std::uint16_t next[max_states * max_classes] = {};  // next[state * n_classes + class]
  std::uint8_t accept[2][max_states] = {};  // the rule each state accepts, per start condition
  std::uint8_t extends[max_states] = {};    // 1 when some character leads on from the state
  // 1 for a byte that is always a token of its own, in either condition:
  // a newline or another single character that no rule leads on from.
  std::uint8_t single[256] = {};
  std::uint8_t quick[256] = {};  // the Quick_kind of each byte
  // The directives' words: they begin with a directive_start byte after the
  // '#' and its blanks, and run on over letters, digits and underscores.
  std::uint8_t directive_start[256] = {};
  bool line_comments = false;  // "//" opens a comment to the line's end

  // The names of the rules, for the scanner's quick path: a name begins
  // with a name_start byte and runs on over name_char bytes, and is a
  // keyword when it is one of the keywords, which a table of their packed
  // words finds.
  std::uint8_t name_start[256] = {};
  std::uint8_t name_char[256] = {};
  // A byte after a name's run that may carry the name on (a backslash before
  // a splice) or make it a literal's prefix (a quote): the automaton decides.
  std::uint8_t name_unsure_end[256] = {};
  // How the run of a name's characters is found sixteen bytes at a time:
  // 0 byte by byte, 1 letters, digits and underscores, 2 those and the
  // bytes from 128 on (the classes name_char holds, checked when built).
  int name_vector = 0;
  static constexpr int keyword_slots = 256;
  // Bit min(length, 31) of keyword_lengths[c] is set when a keyword of that
  // length begins with c.
  std::uint32_t keyword_lengths[256] = {};
  Packed keyword_word[keyword_slots] = {};  // by open addressing; a free slot is all zero

  // The same table for the scan loop, states named by their row offset
  // (state * n_classes) so that a step needs no multiplication: jump[row +
  // class] is the next state's row, and accept_row and extends_row are
  // indexed by row.
  std::uint16_t jump[max_states * max_classes] = {};
  std::uint8_t accept_row[2][max_states * max_classes] = {};
  std::uint8_t extends_row[max_states * max_classes] = {};

  int step(int state, unsigned char c) const { return next[state * n_classes + char_class[c]]; }
};

#if defined(__SSE2__)
// Bit i is set when p[i], of the sixteen bytes from p on, is a letter, a
// digit or an underscore, or (with high) a byte of 128 or more.
inline unsigned word_bytes16(const unsigned char* p, bool high) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i l = _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));  // either case
  __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(25)), l);
  __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  __m128i any = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
  if (high) any = _mm_or_si128(any, _mm_cmplt_epi8(x, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// The length of the run of name characters from p on.  A byte that is no
// name character must follow within reach of the loads: with the vector
// form, fifteen bytes after it must be readable.
inline int name_run(const Automaton& a, const unsigned char* p) {
#if defined(__SSE2__)
  if (a.name_vector) {
    for (int n = 0;; n += 16) {
      unsigned others = ~word_bytes16(p + n, a.name_vector == 2) & 0xffffu;
      if (others) return n + __builtin_ctz(others);
    }
  }
#endif
  int n = 0;
  while (a.name_char[p[n]]) ++n;
  return n;
}

// The length of the run of letters, digits and underscores from p on; the
// same reach as name_run's is needed.
inline int word_run(const unsigned char* p) {
#if defined(__SSE2__)
  for (int n = 0;; n += 16) {
    unsigned others = ~word_bytes16(p + n, false) & 0xffffu;
    if (others) return n + __builtin_ctz(others);
  }
#else
  int n = 0;
  while ((p[n] >= 'A' && p[n] <= 'Z') || (p[n] >= 'a' && p[n] <= 'z') || (p[n] >= '0' && p[n] <= '9') ||
         p[n] == '_')
    ++n;
  return n;
#endif
}

// The automata of old C and of today's C (-c), each built on first use and
// never changed after.
const Automaton& automaton();
const Automaton& automaton_c17();

// False when no keyword has the length and the first byte of text[0..len).
inline bool may_be_keyword(const Automaton& a, const char* text, int len) {
  return (a.keyword_lengths[static_cast<unsigned char>(text[0])] >> (len < 31 ? len : 31)) & 1;
}

inline int keyword_hash(const Packed& p) {
  std::uint64_t h = (p.word[0] ^ (p.word[1] * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
  return static_cast<int>(h >> 56);  // keyword_slots is 256
}

// True when text[0..len), a name, is one of the rules' keywords.
inline bool is_keyword(const Automaton& a, const char* text, int len) {
  Packed p;
  if (!may_be_keyword(a, text, len) || !pack(text, len, &p)) return false;
  for (int h = keyword_hash(p); a.keyword_word[h].word[0]; h = (h + 1) & (Automaton::keyword_slots - 1))
    if (a.keyword_word[h].word[0] == p.word[0] && a.keyword_word[h].word[1] == p.word[1]) return true;
  return false;
}

// The longest match at the start of text[0..len) in the given start
// condition: its length (0 when no rule matches) and its rule.
int longest_match(const Automaton& a, const char* text, int len, int cond, int* rule);
int longest_match(const char* text, int len, int cond, int* rule);

}  // namespace ranfel
