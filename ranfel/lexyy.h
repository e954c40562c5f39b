// The scanner: one reading loop over all inputs of a run, cutting the text
// into tokens by the automaton's rules and running each token's action.
#pragma once

#include <cstdint>

namespace ranfel {

struct Ranfel;
struct Automaton;

// Token types of the names.
enum { MACRO = 1, IDENTIFIER = 2, STRING = 3 };

struct Scanner {
  static constexpr int buffer_size = 2050;
  static constexpr int compact_at = 1535;  // a refill from here first moves the match to the front
  static constexpr int read_size = 512;

  char buf[buffer_size];
  std::uint16_t states[2048];  // the automaton state (its row) reached at each position
  int last_filled = 0;         // last position holding input
  int token_start = 1;
  int scan_pos = 0;            // last position examined
  bool eof = false;            // the current file has given no more bytes
  int hold_pos = -1;           // where the NUL after yytext stands, or -1
  char hold_char = 0;          // the character it replaced
  char* yytext = nullptr;
  int yyleng = 0;
  int start_condition = 0;
  bool first_call = true;
  const Automaton* dfa = nullptr;
  int first_of_pair = 1;  // the next name of the substitution file is an old name
};

int yylex(Ranfel& r);
int input_char(Ranfel& r);

// Token actions.
void action_symbol(Ranfel& r, int type);
void action_keyword(Ranfel& r);
void default_action(Ranfel& r);
void read_comment(Ranfel& r);

}  // namespace ranfel
