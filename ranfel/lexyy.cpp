// The scanner and its token actions.  Input is read ahead in large blocks
// and comes into a fixed buffer up to 512 bytes at a time; the automaton
// runs once over each character of a match, recording its state per
// position, and backs up through those states to the longest match.  The
// token is terminated in place.  Runs of characters that are always tokens
// of their own, and names whose end is buffered, are taken without it.
//
// Echo: in Modes 1 and 4 the text is written as it is consumed, except
// where an action writes something else.  A token that is echoed stays in
// the buffer as part of the pending echo (from echo_from up to the current
// token) and is written with its neighbours in one block: before the buffer
// is moved or refilled, before another file, before any other text and
// before the scanner stops the run.
#include "lexyy.h"

#include <cstring>

#include "rn_cuts.h"
#include "rn_dfa.h"
#include "rn_hash.h"
#include "rn_index.h"
#include "rn_inplace.h"
#include "rn_input.h"
#include "rn_xtrct.h"

namespace ranfel {

// The steps that every token takes are always inlined into the loops that
// take tokens ([[gnu::always_inline]]); the rare ones are kept apart.

// ---------------------------------------------------------------- buffer

// A NUL stands after the last filled position, so that the quick paths'
// runs over the buffer end there without a count: no run takes a NUL.
static void mark_end(Scanner& s) { s.buf[s.last_filled + 1] = '\0'; }

// Nothing buffered: the scan stands on a newline at position 0.
static void empty_buffer(Scanner& s) {
  s.last_filled = 0;
  s.scan_pos = 0;
  s.buf[0] = '\n';
  mark_end(s);
  s.eof = false;
  s.hold_pos = -1;
  s.echo_from = 1;
  s.ahead.len = s.ahead.pos = 0;
  s.ahead.lines_before = 0;
  s.ahead.lines_in[0] = 0;
  s.handed = 0;
}

static bool echoing(const Ranfel& r) { return r.Mode == 1 || r.Mode == 4; }

// Writes the pending echo up to buf[end - 1]; the echo goes on from end.
[[gnu::always_inline]] static inline void flush_echo(Ranfel& r, int end) {
  Scanner& s = r.scan;
  if (echoing(r) && end > s.echo_from) {
    auto n = static_cast<std::size_t>(end - s.echo_from);
    if (r.out.len + n > Output::size) settle_cuts(r);  // a write that fails stops the run
    out_write(r, s.buf + s.echo_from, n);
  }
  s.echo_from = end;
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

// The next block of the current file read ahead; false at its end.  A
// failed read stops the run.  With -c the block's line ends are counted
// once, here.
static bool read_ahead(Ranfel& r) {
  Scanner::Read_ahead& a = r.scan.ahead;
  long long lines = handed_newlines(r.scan);
  ssize_t n = r.host->read(r.yyin, a.block, Scanner::Read_ahead::size);
  if (n < 0) {
    settle_cuts(r);
    fatal_at(r, line_at(r, r.scan.last_filled + 1), "read() in flex scanner failed");
  }
  a.pos = 0;
  a.len = static_cast<int>(n);
  if (a.count_lines) {
    a.lines_before = lines;
    count_block_lines(a);
  }
  if (r.edit.capturing && r.dry_run) r.edit.old_text.append(a.block, static_cast<std::size_t>(n));
  return n > 0;
}

// Up to 512 bytes of the current file to buf[at...], as one read of that
// size would give them; 0 at its end.  A refill goes on into the next block
// only after a whole one: a short block is all the file had for now.
static int read_block(Ranfel& r, int at) {
  Scanner::Read_ahead& a = r.scan.ahead;
  char* to = r.scan.buf + at;
  int n = 0;
  while (n < Scanner::read_size) {
    if (a.pos == a.len && ((n > 0 && a.len < Scanner::Read_ahead::size) || !read_ahead(r))) break;
    int k = a.len - a.pos < Scanner::read_size - n ? a.len - a.pos : Scanner::read_size - n;
    std::memcpy(to + n, a.block + a.pos, static_cast<std::size_t>(k));
    a.pos += k;
    r.scan.handed += k;
    n += k;
  }
  return n;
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
  s.echo_from = 0;
  mark_end(s);
  if (s.last_filled >= Scanner::compact_at) fatal_at(r, line_at(r, 0), "flex input buffer overflowed");
}

// More input for the match in progress: 1 when bytes were added, 0 at the
// end of the current file.
static int refill(Ranfel& r) {
  Scanner& s = r.scan;
  flush_echo(r, s.token_start);
  if (s.last_filled >= Scanner::compact_at) {
    settle_cuts(r);  // the names waiting stand where the move puts others
    compact(r);
  } else if (s.eof) {
    return 0;
  }
  int n = read_block(r, s.last_filled + 1);
  if (n == 0) {
    s.eof = true;
    return 0;
  }
  s.last_filled += n;
  mark_end(s);
  return 1;
}

// ---------------------------------------------------------------- scanner

static void read_comment_c17(Ranfel& r);
static void read_line_comment(Ranfel& r);

// Runs the action of the rule for the current token.
static void run_action(Ranfel& r, int rule) {
  Scanner& s = r.scan;
  switch (rule) {
    case RULE_COMMENT: read_comment(r); break;
    case RULE_LINE_COMMENT: read_line_comment(r); break;
    case RULE_IFDEF:
    case RULE_DEFINE:
      s.start_condition = MACRO_NAME;
      s.after_define = rule == RULE_DEFINE;
      break;
    case RULE_KEYWORD: action_keyword(r); break;
    case RULE_STRING: action_symbol(r, STRING); break;
    case RULE_MACRO:
      action_symbol(r, MACRO);
      s.start_condition = NORMAL;
      s.after_define = false;
      break;
    case RULE_IDENT:
      action_symbol(r, IDENTIFIER);
      s.start_condition = NORMAL;
      s.after_define = false;
      break;
    case RULE_NEWLINE: break;  // echoed: a newline in Modes 1 and 4, nothing otherwise
    default: break;  // echoed: include, directive, char constant, hex prefix, number,
                     // open literal, other
  }
}

// Walks back from the last position examined to the longest stretch that a
// rule accepts; makes it the token and returns its rule.
static int back_up(Ranfel& r) {
  Scanner& s = r.scan;
  const std::uint8_t* accept = s.dfa->accept_row[s.start_condition];
  int end = s.scan_pos;
  while (end >= s.token_start && accept[s.states[end]] == NO_RULE) --end;
  if (end < s.token_start) {
    settle_cuts(r);
    flush_echo(r, s.token_start);
    fatal_at(r, line_at(r, s.token_start), "no match in flex scanner - possible NULL in input");
  }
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

[[gnu::always_inline]] static inline void name_action(Ranfel& r, const char* name, int len, int type);

// A name that the quick path found at buf[from..to]: letters, digits and
// underscores (with -c, bytes of UTF-8 characters too) and so no splice: a
// keyword or, by the start condition, a macro name or an identifier, as the
// automaton would find it.  It is not terminated in place.
static void take_name(Ranfel& r, int from, int to) {
  Scanner& s = r.scan;
  const Automaton& a = *s.dfa;
  s.token_start = from;
  s.scan_pos = to;
  s.yytext = s.buf + from;
  s.yyleng = to - from + 1;
  if (may_be_keyword(a, s.yytext, s.yyleng) && is_keyword(a, s.yytext, s.yyleng)) {
    action_keyword(r);
    return;
  }
  name_action(r, s.yytext, s.yyleng, s.start_condition == MACRO_NAME ? MACRO : IDENTIFIER);
  s.start_condition = NORMAL;
  s.after_define = false;
}

// The quick path's takers of tokens that begin with the byte at buf[at]:
// each returns the position after the token it took, or -1 when the
// automaton must decide (the token's end is not buffered yet, or it is a
// token that the taker leaves to the automaton).  Each finds exactly what
// the rules would.

static bool is_blank(int c) { return c == ' ' || c == '\t'; }

// '#', its blanks and a word: "#define" and the blanks after it, "#ifdef" or
// "#ifndef" (both then await a macro name), or any other directive word;
// '#' alone when no word follows.  An include directive is left to the
// automaton, which tells a bracketed name from others.
static int take_directive(Ranfel& r, int at) {
  Scanner& s = r.scan;
  const auto* buf = reinterpret_cast<const unsigned char*>(s.buf);
  int p = at + 1;
  while (is_blank(buf[p])) ++p;
  if (p > s.last_filled) return -1;
  if (!s.dfa->directive_start[buf[p]]) return at + 1;
  int end = p + 1 + word_run(buf + p + 1);
  if (end > s.last_filled) return -1;
  const char* word = s.buf + p;
  int len = end - p;
  auto is = [&](const char* w) { return len == static_cast<int>(std::strlen(w)) && std::memcmp(word, w, len) == 0; };
  if (is("include")) return -1;
  if (is("define")) {
    while (is_blank(buf[end])) ++end;
    if (end > s.last_filled) return -1;
    s.start_condition = MACRO_NAME;
    s.after_define = true;
  } else if (is("ifdef") || is("ifndef")) {
    s.start_condition = MACRO_NAME;
    s.after_define = false;
  }
  return end;
}

// Old C's '0': "0x" and one hexadecimal digit, else the zero alone.
static int take_zero(Ranfel& r, int at) {
  const Scanner& s = r.scan;
  if (at + 1 > s.last_filled) return -1;
  if (s.buf[at + 1] != 'x') return at + 1;
  if (at + 2 > s.last_filled) return -1;
  int c = static_cast<unsigned char>(s.buf[at + 2]);
  bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  return hex ? at + 3 : at + 1;
}

// Today's C's numbers: a digit (or a dot and a digit), then letters,
// digits, underscores, dots, and a sign after an exponent letter.  One that
// a backslash follows (a splice may carry it on) is left to the automaton.
static int take_number(Ranfel& r, int at) {
  const Scanner& s = r.scan;
  const auto* buf = reinterpret_cast<const unsigned char*>(s.buf);
  int p = at + 1;
  for (;;) {
    p += word_run(buf + p);
    int c = buf[p], before = buf[p - 1];
    bool after_exponent = before == 'e' || before == 'E' || before == 'p' || before == 'P';
    if (c == '.' || ((c == '+' || c == '-') && after_exponent))
      ++p;
    else
      break;
  }
  if (p > s.last_filled || buf[p] == '\\') return -1;
  return p;
}

// Today's C's '.': a number when a digit follows, else the dot alone.
static int take_dot(Ranfel& r, int at) {
  const Scanner& s = r.scan;
  if (at + 1 > s.last_filled) return -1;
  int c = static_cast<unsigned char>(s.buf[at + 1]);
  return c >= '0' && c <= '9' ? take_number(r, at + 1) : at + 1;
}

// '/': a comment (with -c also a // comment), read by its action, or the
// slash alone.  The comment may take the buffer on to more of the file, or
// to the next file.
static int take_slash(Ranfel& r, int at) {
  Scanner& s = r.scan;
  if (at + 1 > s.last_filled) return -1;
  char c = s.buf[at + 1];
  bool line = c == '/' && s.dfa->line_comments;
  if (c != '*' && !line) return at + 1;
  s.token_start = at;
  s.scan_pos = at + 1;
  set_token(s, at, at + 1);
  if (line)
    read_line_comment(r);
  else
    read_comment(r);
  put_back_held(s);
  return s.scan_pos + 1;
}

// Takes the buffered tokens after the scan position that need no automaton:
// characters that are each a token of their own (a newline or another
// single character that no rule leads on from), whose actions echo them and
// so leave them in the pending echo, names whose end is buffered, and the
// tokens of the takers above.  Stops before the first character that the
// automaton must see, or after the last filled position (whose NUL mark no
// run takes).
static void take_quick_tokens(Ranfel& r) {
  Scanner& s = r.scan;
  const Automaton& a = *s.dfa;
  const auto* buf = reinterpret_cast<const unsigned char*>(s.buf);
  const std::uint8_t* quick = a.quick;
  int p = s.scan_pos;  // the last position taken
  for (;;) {
    int kind = quick[buf[p + 1]];
    if (kind == QUICK_SINGLE) {
      ++p;
      continue;
    }
    int end;  // the position after the token taken
    if (kind == QUICK_NAME) {  // the most frequent, tested before the others
      end = p + 2 + name_run(a, buf + p + 2);
      if (end > s.last_filled || a.name_unsure_end[buf[end]]) break;
      take_name(r, p + 1, end - 1);
    } else if (kind == QUICK_NUMBER) {
      end = take_number(r, p + 1);
    } else if (kind == QUICK_HASH) {
      end = take_directive(r, p + 1);
    } else if (kind == QUICK_SLASH) {
      end = take_slash(r, p + 1);
    } else if (kind == QUICK_ZERO) {
      end = take_zero(r, p + 1);
    } else if (kind == QUICK_DOT) {
      end = take_dot(r, p + 1);
    } else {
      break;
    }
    if (end < 0) break;
    p = end - 1;
  }
  s.scan_pos = p;
}

int yylex(Ranfel& r) {
  Scanner& s = r.scan;
  if (s.first_call) {
    s.first_call = false;
    std::memset(s.buf, 0, sizeof s.buf);  // the loads of the quick path may look past the mark
    s.dfa = r.Cmode ? &automaton_c17() : &automaton();
    s.ahead.count_lines = r.Cmode;
    if (r.Cmode && (r.Mode == 4 || r.Mode == 5)) clear_recent(r.cuts.met);  // truncation notes the names it meets
    empty_buffer(s);
    s.start_condition = NORMAL;
  }
  for (;;) {
    put_back_held(s);
    if (s.quick) take_quick_tokens(r);
    if (!scan_match(r)) {
      settle_cuts(r);
      flush_echo(r, s.token_start);
      if (!next_yyin(r)) return 0;
      empty_buffer(s);
      continue;
    }
    run_action(r, back_up(r));
  }
}

static bool more_of_file(Ranfel& r);

// Without -c a comment runs on into the next input; with -c it ends with
// its file.
int input_char(Ranfel& r) {
  Scanner& s = r.scan;
  put_back_held(s);
  while (s.scan_pos == s.last_filled && !more_of_file(r)) {
    if (r.Cmode || !next_yyin(r)) return -1;
    empty_buffer(s);
  }
  int c = static_cast<unsigned char>(s.buf[++s.scan_pos]);
  set_token(s, s.token_start <= s.scan_pos ? s.token_start : s.scan_pos, s.scan_pos);
  return c;
}

// ---------------------------------------------------------------- actions

// Writes text in place of the current token: the pending echo before the
// token, the text, and the echo goes on after the token.
static void write_instead(Ranfel& r, const char* text, std::size_t n) {
  Scanner& s = r.scan;
  int at = static_cast<int>(s.yytext - s.buf);
  flush_echo(r, at);
  if (r.edit.capturing &&
      (n != static_cast<std::size_t>(s.yyleng) || std::memcmp(text, s.yytext, n) != 0))
    note_change(r, s.handed - (s.last_filled + 1 - at), s.yyleng, static_cast<long long>(n));
  if (r.out.len + n > Output::size) settle_cuts(r);
  out_write(r, text, n);
  s.echo_from = at + s.yyleng;
}

// Writes the first n bytes of the current token in place of it: the
// pending echo goes on to them, and on after the token.
[[gnu::always_inline]] static inline void cut_token(Ranfel& r, int n) {
  Scanner& s = r.scan;
  int at = static_cast<int>(s.yytext - s.buf);
  if (r.edit.capturing) {
    flush_echo(r, at);
    note_change(r, s.handed - (s.last_filled + 1 - at), s.yyleng, n);
  }
  flush_echo(r, at + n);
  s.echo_from = at + s.yyleng;
}

// The first n bytes of name written in place of the current token.
[[gnu::always_inline]] static inline void cut_name(Ranfel& r, const char* name, int n) {
  if (name == r.scan.yytext)
    cut_token(r, n);
  else
    write_instead(r, name, static_cast<std::size_t>(n));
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
// taken away in one pass); the copy is used only when there is one.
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

// True when a byte of name[0..len) is 128 or more; words are looked at, the
// last one overlapping the one before it.
static bool has_high_byte(const char* name, int len) {
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  if (len >= 8) {
    std::uint64_t any = load64(name) | load64(name + len - 8);
    for (int i = 8; i < len - 8; i += 8) any |= load64(name + i);
    return any & highs;
  }
  if (len >= 4) return (load32(name) | load32(name + len - 4)) & 0x80808080u;
  for (int i = 0; i < len; ++i)
    if (static_cast<unsigned char>(name[i]) >= 0x80) return true;
  return false;
}

// The bytes of the first `chars` characters of a name, a UTF-8 character
// counted once (a byte 10xxxxxx after the first continues the character
// before it); the whole name when it has no more.
static int cut_length(const char* name, int len, int chars) {
  int i = 0;
  while (i < len && chars > 0) {
    ++i;
    --chars;
    while (i < len && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// True when the ignore file holds the name: truncation leaves it whole.
[[gnu::always_inline]] static inline bool held_whole(Ranfel& r, const char* name, int len) {
  return index_may_hold(r.extract.index, name, len) && symbol_lookup(r, name, len);
}

// truncate_c17 for a name with bytes of UTF-8 characters: it is cut after
// the character that reaches the truncation length, and is written at that
// length when it has exactly that many characters.
[[gnu::noinline]] static void truncate_utf8(Ranfel& r, const char* name, int len) {
  int at = cut_length(name, len, r.Truncation);
  if (at == len) {
    if (cut_length(name, len, r.Truncation - 1) < len) note_cut(r, name, len, len);
    return;
  }
  if (held_whole(r, name, len)) return;
  cut_name(r, name, at);
  note_cut(r, name, len, at);
}

// With -c, macro names are cut like identifiers (at their #define too),
// never inside a UTF-8 character; a name written at the truncation length
// is noted for the collision warnings.  The name is no string literal and
// has at least `Truncation` bytes (fewer bytes are fewer characters).
[[gnu::always_inline]] static inline void truncate_c17(Ranfel& r, const char* name, int len) {
  Packed p;  // a name of up to 16 characters is taken in one load (the buffers have room after it)
  if (len <= 16 ? pack_padded(name, len, &p) : has_high_byte(name, len)) return truncate_utf8(r, name, len);
  int at = r.Truncation;
  if (at < len) {
    if (held_whole(r, name, len)) return;
    cut_name(r, name, at);
  }
  note_cut(r, name, len, at, p);
}

// The action of a name of the current token, its splices taken out.
[[gnu::always_inline]] static inline void name_action(Ranfel& r, const char* name, int len, int type) {
  switch (r.Mode) {
    case 1: {  // the token is echoed unless it is replaced
      const Subst_rec* rec = lookup_subst(r, name, len);
      if (rec) write_instead(r, rec->replacement, static_cast<std::size_t>(rec->replacement_len));
      break;
    }
    case 2:
      if (r.Cmode && type == MACRO && r.scan.after_define)
        symbol_define(r, name, len);
      else
        symbol_install(r, name, len, type);
      break;
    case 5: symbol_install(r, name, len, type); break;
    case 3: substitution_pair(r, name, len); break;
    case 4:  // the token is echoed unless it is cut
      if (r.Cmode) {
        if (type != STRING && len >= r.Truncation) truncate_c17(r, name, len);
      } else if (type == IDENTIFIER && len > r.Truncation && !held_whole(r, name, len)) {
        cut_name(r, name, r.Truncation);
      }
      break;
    default: break;
  }
}

void action_symbol(Ranfel& r, int type) {
  Scanner& s = r.scan;
  const char* name;
  int len;
  token_name(r, &name, &len);
  if (name != s.yytext && type != STRING && is_keyword(*s.dfa, name, len)) {
    action_keyword(r);  // a keyword spelt over a splice
    return;
  }
  name_action(r, name, len, type);
}

// In Modes 1 and 4 the keyword is echoed.
void action_keyword(Ranfel& r) {
  if (r.Mode == 3) {
    const char* name;
    int len;
    token_name(r, &name, &len);
    int at = static_cast<int>(r.scan.yytext - r.scan.buf);
    if (name == r.scan.yytext && r.scan.hold_pos < 0) set_token(r.scan, at, at + len - 1);  // left open
    fatal_at(r, line_at(r, at), "Cannot use %s in a replacement", name);
  }
}

// The first '/' of buf[from..to] that follows a '*' (before buf[from]
// stands previous), or -1.
static int closing_slash(const char* buf, int from, int to, int previous) {
  const char* p = buf + from;
  const char* end = buf + to + 1;
  while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p))))) {
    int before = p == buf + from ? previous : static_cast<unsigned char>(p[-1]);
    if (before == '*') return static_cast<int>(p - buf);
    ++p;
  }
  return -1;
}

// The rest of a comment after its opening pair, up to the first '/' that
// follows a '*' inside it.  Characters come through input_char; those that
// are already buffered after it are taken in one run.  In Modes 1 and 4 the
// opening pair and the comment are echoed.
void read_comment(Ranfel& r) {
  if (r.Cmode) {
    read_comment_c17(r);
    return;
  }
  Scanner& s = r.scan;
  int previous = 0;  // the opening star does not count
  for (;;) {
    if (input_char(r) < 0) fatal(r, "EOF in comment");
    put_back_held(s);
    int first = s.scan_pos;
    int p = closing_slash(s.buf, first, s.last_filled, previous);
    bool closed = p >= 0;
    if (!closed) {
      p = s.last_filled;
      previous = static_cast<unsigned char>(s.buf[p]);
    }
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

// With -c: the first '/' of buf[from..to] whose character before it, over
// any splices, is a '*' of the same stretch; -1 when there is none.  No
// star waits at buf[from].
static int closing_slash_c17(const char* buf, int from, int to) {
  const char* p = buf + from;
  const char* end = buf + to + 1;
  while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p))))) {
    int k = static_cast<int>(p - buf) - 1;
    for (;;) {
      if (k >= from + 1 && buf[k] == '\n' && buf[k - 1] == '\\') k -= 2;
      else if (k >= from + 2 && buf[k] == '\n' && buf[k - 1] == '\r' && buf[k - 2] == '\\') k -= 3;
      else break;
    }
    if (k >= from && buf[k] == '*') return static_cast<int>(p - buf);
    ++p;
  }
  return -1;
}

// The bytes after which a star may still be waiting for its slash.
static bool may_leave_star(int c) { return c == '*' || c == '\\' || c == '\r' || c == '\n' || c == '/'; }

static void read_comment_c17(Ranfel& r) {
  Scanner& s = r.scan;
  int state = 0;  // the opening star does not count
  s.comment_newlines = 0;
  for (;;) {
    // a comment open at the end of its file is reported at the line where
    // it began: the line reached, less the line ends inside it
    if (input_char(r) < 0) fatal_at(r, 1 + handed_newlines(s) - s.comment_newlines, "EOF in comment");
    put_back_held(s);
    int p = s.scan_pos, last = s.last_filled;
    bool closed = false;
    for (; p <= last && state != 0; ++p)  // a star that waits from before
      if (closes_comment(&state, static_cast<unsigned char>(s.buf[p]))) {
        closed = true;
        break;
      }
    if (!closed && p <= last) {
      int at = closing_slash_c17(s.buf, p, last);
      if (at >= 0) {
        closed = true;
        p = at;
      } else {  // what waits at the end: the tail after the last byte that leaves nothing
        int k = last;
        while (k >= p && may_leave_star(static_cast<unsigned char>(s.buf[k]))) --k;
        for (int i = k + 1; i <= last; ++i) closes_comment(&state, static_cast<unsigned char>(s.buf[i]));
      }
    }
    if (!closed) {
      s.comment_newlines += count_newlines(s.buf + s.scan_pos, s.buf + last + 1);
      p = last;
    }
    s.scan_pos = p;
    set_token(s, s.token_start <= p ? s.token_start : p, p);
    if (closed) return;
  }
}

// More of the current file after the last character taken, read to the
// front of the buffer once the pending echo is written: false at its end
// (the next match then moves on to the next file).
static bool more_of_file(Ranfel& r) {
  Scanner& s = r.scan;
  settle_cuts(r);
  flush_echo(r, s.scan_pos + 1);
  if (s.eof) return false;
  int n = read_block(r, 0);
  if (n == 0) {
    s.eof = true;
    return false;
  }
  s.token_start = 0;
  s.echo_from = 0;
  s.last_filled = n - 1;
  s.scan_pos = -1;
  mark_end(s);
  return true;
}

// With -c: a // comment, up to its line end (a splice goes on to the next
// line) or the end of its file; the line end is scanned after it.  The
// comment stays in the pending echo.
static void read_line_comment(Ranfel& r) {
  Scanner& s = r.scan;
  int previous = 0, before = 0;
  for (;;) {
    put_back_held(s);
    if (s.scan_pos == s.last_filled && !more_of_file(r)) return;
    int p = s.scan_pos + 1;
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
    s.scan_pos = p - 1;
    if (ended) return;
  }
}

}  // namespace ranfel
