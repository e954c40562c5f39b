// The scanner and its token actions.  Input comes in raw reads of up to 512
// bytes into a fixed buffer; the automaton runs once over each character of
// a match, recording its state per position, and backs up through those
// states to the longest match.  The token is terminated in place.
#include "lexyy.h"

#include <cstring>

#include "rn_cuts.h"
#include "rn_dfa.h"
#include "rn_hash.h"
#include "rn_input.h"
#include "rn_xtrct.h"

namespace ranfel {

// ---------------------------------------------------------------- buffer

// Nothing buffered: the scan stands on a newline at position 0.
static void empty_buffer(Scanner& s) {
  s.last_filled = 0;
  s.scan_pos = 0;
  s.buf[0] = '\n';
  s.eof = false;
  s.hold_pos = -1;
}

static void put_back_held(Scanner& s) {
  if (s.hold_pos >= 0) s.buf[s.hold_pos] = s.hold_char;
  s.hold_pos = -1;
}

// Makes buf[from..to] the current token, terminated by a NUL in place.
static void set_token(Scanner& s, int from, int to) {
  s.hold_pos = to + 1;
  s.hold_char = s.buf[to + 1];
  s.buf[to + 1] = '\0';
  s.yytext = s.buf + from;
  s.yyleng = to - from + 1;
}

// Reads up to 512 bytes of the current file to buf[at...]; 0 at its end.
static int read_block(Ranfel& r, int at) {
  ssize_t n = r.host->read(r.yyin, r.scan.buf + at, Scanner::read_size);
  if (n < 0) fatal(r, "read() in flex scanner failed");
  return static_cast<int>(n);
}

// Moves the match in progress to the front of the buffer.
static void compact(Ranfel& r) {
  Scanner& s = r.scan;
  int n = s.last_filled - s.token_start + 1;
  if (n > 0) {
    std::memmove(s.buf, s.buf + s.token_start, static_cast<std::size_t>(n));
    std::memmove(s.states, s.states + s.token_start, static_cast<std::size_t>(n) * sizeof s.states[0]);
  }
  s.last_filled -= s.token_start;
  s.scan_pos = s.last_filled;
  s.token_start = 0;
  if (s.last_filled >= Scanner::compact_at) fatal(r, "flex input buffer overflowed");
}

// More input for the match in progress: 1 when bytes were added, 0 at the
// end of the current file.
static int refill(Ranfel& r) {
  Scanner& s = r.scan;
  if (s.last_filled >= Scanner::compact_at)
    compact(r);
  else if (s.eof)
    return 0;
  int n = read_block(r, s.last_filled + 1);
  if (n == 0) {
    s.eof = true;
    return 0;
  }
  s.last_filled += n;
  return 1;
}

// ---------------------------------------------------------------- scanner

static bool echoing(const Ranfel& r) { return r.Mode == 1 || r.Mode == 4; }

// Runs the action of the rule for the current token.
static void run_action(Ranfel& r, int rule) {
  Scanner& s = r.scan;
  switch (rule) {
    case RULE_COMMENT: read_comment(r); break;
    case RULE_LINE_COMMENT: read_line_comment(r); break;
    case RULE_IFDEF:
    case RULE_DEFINE:
      default_action(r);
      s.start_condition = MACRO_NAME;
      break;
    case RULE_KEYWORD: action_keyword(r); break;
    case RULE_STRING: action_symbol(r, STRING); break;
    case RULE_MACRO:
      action_symbol(r, MACRO);
      s.start_condition = NORMAL;
      break;
    case RULE_IDENT:
      action_symbol(r, IDENTIFIER);
      s.start_condition = NORMAL;
      break;
    case RULE_NEWLINE:
      if (echoing(r)) out_char(r, '\n');
      break;
    default: default_action(r); break;  // include, directive, char constant, hex prefix,
                                        // number, open literal, other
  }
}

// Walks back from the last position examined to the longest stretch that a
// rule accepts; makes it the token and returns its rule.
static int back_up(Ranfel& r) {
  Scanner& s = r.scan;
  const std::uint8_t* accept = s.dfa->accept_row[s.start_condition];
  int end = s.scan_pos;
  while (end >= s.token_start && accept[s.states[end]] == NO_RULE) --end;
  if (end < s.token_start) fatal(r, "no match in flex scanner - possible NULL in input");
  s.scan_pos = end;
  set_token(s, s.token_start, end);
  return accept[s.states[end]];
}

// Scans one match from the scan position on, recording the automaton's
// state at each position.  Returns 1 when a match was found, 0 when the
// current file ended with no character pending.
static int scan_match(Ranfel& r) {
  Scanner& s = r.scan;
  const Automaton& a = *s.dfa;
  const std::uint16_t* jump = a.jump;
  const std::uint8_t* cls = a.char_class;
  const std::uint8_t* extends = a.extends_row;
  const auto* buf = reinterpret_cast<const unsigned char*>(s.buf);
  std::uint16_t* states = s.states;
  int row = Automaton::start * a.n_classes;
  int p = s.scan_pos;
  int last = s.last_filled;
  s.token_start = p + 1;
  do {
    if (p == last) {
      s.scan_pos = p;
      int more = refill(r);
      p = s.scan_pos;
      last = s.last_filled;
      if (!more) {
        if (s.token_start > last) return 0;
        break;  // the match ends at the end of the file
      }
    }
    ++p;
    row = jump[row + cls[buf[p]]];
    states[p] = static_cast<std::uint16_t>(row);
  } while (extends[row]);
  s.scan_pos = p;
  return 1;
}

int yylex(Ranfel& r) {
  Scanner& s = r.scan;
  if (s.first_call) {
    s.first_call = false;
    s.dfa = r.Cmode ? &automaton_c17() : &automaton();
    empty_buffer(s);
    s.start_condition = NORMAL;
  }
  for (;;) {
    put_back_held(s);
    if (!scan_match(r)) {
      if (!next_yyin(r)) return 0;
      empty_buffer(s);
      continue;
    }
    run_action(r, back_up(r));
  }
}

int input_char(Ranfel& r) {
  Scanner& s = r.scan;
  put_back_held(s);
  while (s.scan_pos == s.last_filled) {
    if (s.eof) {
      if (!next_yyin(r)) return -1;
      empty_buffer(s);
    }
    s.token_start = 0;
    int n = read_block(r, 0);
    if (n == 0) {
      s.eof = true;
      if (!next_yyin(r)) return -1;
      empty_buffer(s);
      continue;
    }
    s.last_filled = n - 1;
    s.scan_pos = -1;
  }
  int c = static_cast<unsigned char>(s.buf[++s.scan_pos]);
  set_token(s, s.token_start <= s.scan_pos ? s.token_start : s.scan_pos, s.scan_pos);
  return c;
}

// More of the current file after the last character taken, read to the
// front of the buffer: false at its end (the next match moves on to the
// next file).
static bool more_of_file(Ranfel& r) {
  Scanner& s = r.scan;
  if (s.eof) return false;
  s.token_start = 0;
  int n = read_block(r, 0);
  if (n == 0) {
    s.eof = true;
    return false;
  }
  s.last_filled = n - 1;
  s.scan_pos = -1;
  return true;
}

// ---------------------------------------------------------------- actions

static void echo_token(Ranfel& r) {
  out_write(r, r.scan.yytext, static_cast<std::size_t>(r.scan.yyleng));
}

// One name of the substitution file: an old name, or the replacement of the
// old name before it.
static void substitution_pair(Ranfel& r, const char* name, int len) {
  Scanner& s = r.scan;
  Subst_table& t = r.subst;
  if (s.first_of_pair) {
    int n = len < significant ? len : significant;
    std::memcpy(t.O_string_buffer, name, static_cast<std::size_t>(n));
    std::memset(t.O_string_buffer + n, 0, static_cast<std::size_t>(significant - n));
    t.O_length = n;
  } else {
    install_subst(r, t.O_string_buffer, t.O_length, name, len);
  }
  s.first_of_pair = !s.first_of_pair;
}

// With -c the name of a token is its text without its splices (a backslash
// directly before a line end, or before a carriage return and a line end,
// taken away in one pass); a copy is made only when there is one.
static void token_name(Ranfel& r, const char** name, int* len) {
  Scanner& s = r.scan;
  *name = s.yytext;
  *len = s.yyleng;
  if (!r.Cmode || !std::memchr(s.yytext, '\\', static_cast<std::size_t>(s.yyleng))) return;
  int n = 0;
  for (int i = 0; i < s.yyleng; ++i) {
    if (s.yytext[i] == '\\' && i + 1 < s.yyleng && s.yytext[i + 1] == '\n') {
      ++i;
    } else if (s.yytext[i] == '\\' && i + 2 < s.yyleng && s.yytext[i + 1] == '\r' &&
               s.yytext[i + 2] == '\n') {
      i += 2;
    } else {
      s.name_buf[n++] = s.yytext[i];
    }
  }
  s.name_buf[n] = '\0';
  if (n < s.yyleng) {
    *name = s.name_buf;
    *len = n;
  }
}

// One name of the substitution file (old or new), or of a source.
void action_symbol(Ranfel& r, int type) {
  Scanner& s = r.scan;
  const char* name;
  int len;
  token_name(r, &name, &len);
  if (name != s.yytext && type != STRING && is_keyword_c17(name)) {
    action_keyword(r);  // a keyword spelt over a splice
    return;
  }
  switch (r.Mode) {
    case 1: {
      const Subst_rec* rec = lookup_subst(r, name, len);
      if (rec)
        out_write(r, rec->replacement, static_cast<std::size_t>(rec->replacement_len));
      else
        echo_token(r);
      break;
    }
    case 2:
    case 5: symbol_install(r, name, len, type); break;
    case 3: substitution_pair(r, name, len); break;
    case 4: {
      bool whole = type != IDENTIFIER || len <= r.Truncation || symbol_lookup(r, name, len);
      if (whole)
        echo_token(r);
      else
        out_write(r, name, static_cast<std::size_t>(r.Truncation));
      if (r.Cmode && type != STRING) note_cut(r, name, len, whole ? len : r.Truncation);
      break;
    }
    default: break;
  }
}

void action_keyword(Ranfel& r) {
  if (r.Mode == 3) {
    const char* name;
    int len;
    token_name(r, &name, &len);
    fatal1(r, "Cannot use %s in a replacement", name);
  }
  if (echoing(r)) echo_token(r);
}

void default_action(Ranfel& r) {
  if (echoing(r)) echo_token(r);
}

// The rest of a comment after its opening pair, up to the first '/' that
// follows a '*' inside it.  Characters come through input_char; those that
// are already buffered after it are taken in one run.
void read_comment(Ranfel& r) {
  if (r.Cmode) {
    read_comment_c17(r);
    return;
  }
  Scanner& s = r.scan;
  if (echoing(r)) out_write(r, "/*", 2);
  int previous = 0;  // the opening star does not count
  for (;;) {
    if (input_char(r) < 0) fatal(r, "EOF in comment");
    put_back_held(s);
    int first = s.scan_pos;
    int p = first;
    bool closed = false;
    for (;; ++p) {
      int c = static_cast<unsigned char>(s.buf[p]);
      if (previous == '*' && c == '/') {
        closed = true;
        break;
      }
      previous = c;
      if (p == s.last_filled) break;
    }
    if (echoing(r)) out_write(r, s.buf + first, static_cast<std::size_t>(p - first + 1));
    s.scan_pos = p;
    set_token(s, s.token_start <= p ? s.token_start : p, p);
    if (closed) return;
  }
}

// With -c: the comment ends at the first '/' after a '*', splices between
// them allowed.  `state`: 0 plain, 1 after '*', 2 after '*' and a backslash,
// 3 after '*', a backslash and a carriage return.  True at the closing '/'.
static bool closes_comment(int* state, int c) {
  if (*state == 2 || *state == 3) {
    if (c == '\n') {
      *state = 1;  // a splice: the star still waits for its slash
      return false;
    }
    if (*state == 2 && c == '\r') {
      *state = 3;
      return false;
    }
    *state = 0;
  }
  if (*state == 1 && c == '/') return true;
  if (*state == 1 && c == '\\') {
    *state = 2;
    return false;
  }
  *state = c == '*' ? 1 : 0;
  return false;
}

void read_comment_c17(Ranfel& r) {
  Scanner& s = r.scan;
  if (echoing(r)) out_write(r, "/*", 2);
  int state = 0;  // the opening star does not count
  for (;;) {
    if (input_char(r) < 0) fatal(r, "EOF in comment");
    put_back_held(s);
    int first = s.scan_pos;
    int p = first;
    bool closed = false;
    for (;; ++p) {
      if (closes_comment(&state, static_cast<unsigned char>(s.buf[p]))) {
        closed = true;
        break;
      }
      if (p == s.last_filled) break;
    }
    if (echoing(r)) out_write(r, s.buf + first, static_cast<std::size_t>(p - first + 1));
    s.scan_pos = p;
    set_token(s, s.token_start <= p ? s.token_start : p, p);
    if (closed) return;
  }
}

// With -c: a // comment, up to its line end (a splice goes on to the next
// line) or the end of its file; the line end is scanned after it.
void read_line_comment(Ranfel& r) {
  Scanner& s = r.scan;
  if (echoing(r)) echo_token(r);
  int previous = 0, before = 0;
  for (;;) {
    put_back_held(s);
    if (s.scan_pos == s.last_filled && !more_of_file(r)) return;
    int first = s.scan_pos + 1;
    int p = first;
    bool ended = false;
    for (; p <= s.last_filled; ++p) {
      int c = static_cast<unsigned char>(s.buf[p]);
      if (c == '\n' && previous != '\\' && !(previous == '\r' && before == '\\')) {
        ended = true;
        break;
      }
      before = previous;
      previous = c;
    }
    if (echoing(r)) out_write(r, s.buf + first, static_cast<std::size_t>(p - first));
    s.scan_pos = p - 1;
    if (ended) return;
  }
}

}  // namespace ranfel
