// The scanner's rules, built by hand into one deterministic automaton over
// classes of characters: the thirteen rules of old C, or with -c those of
// today's C.  Each state knows which rule it accepts in each start
// condition; the first-listed rule wins a tie.
#pragma once

#include <cstdint>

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

  // The names of the rules, for the scanner's quick path: a name begins
  // with a name_start byte and runs on over name_char bytes, and is a
  // keyword when it is one of the keywords, which an index finds.
  std::uint8_t name_start[256] = {};
  std::uint8_t name_char[256] = {};
  // A byte after a name's run that may carry the name on (a backslash before
  // a splice) or make it a literal's prefix (a quote): the automaton decides.
  std::uint8_t name_unsure_end[256] = {};
  static constexpr int keyword_slots = 128;
  const char* const* keywords = nullptr;
  // Bit min(length, 31) of keyword_lengths[c] is set when a keyword of that
  // length begins with c.
  std::uint32_t keyword_lengths[256] = {};
  std::uint8_t keyword_len[keyword_slots] = {};
  std::uint8_t keyword_slot[keyword_slots] = {};  // 1 + the keyword's number, or 0: free

  // The same table for the scan loop, states named by their row offset
  // (state * n_classes) so that a step needs no multiplication: jump[row +
  // class] is the next state's row, and accept_row and extends_row are
  // indexed by row.
  std::uint16_t jump[max_states * max_classes] = {};
  std::uint8_t accept_row[2][max_states * max_classes] = {};
  std::uint8_t extends_row[max_states * max_classes] = {};

  int step(int state, unsigned char c) const { return next[state * n_classes + char_class[c]]; }
};

// The automata of old C and of today's C (-c), each built on first use and
// never changed after.
const Automaton& automaton();
const Automaton& automaton_c17();

// True when text[0..len), a name, is one of the rules' keywords.
bool is_keyword(const Automaton& a, const char* text, int len);

// The longest match at the start of text[0..len) in the given start
// condition: its length (0 when no rule matches) and its rule.
int longest_match(const Automaton& a, const char* text, int len, int cond, int* rule);
int longest_match(const char* text, int len, int cond, int* rule);

}  // namespace ranfel
