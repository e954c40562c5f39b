// Construction of the scanner's automata.  States are made one by one over
// single bytes, then bytes that behave alike in every state are merged into
// character classes, giving a small table.
#include "rn_dfa.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace ranfel {

namespace {

constexpr int n_keywords = 32;
const char* const keywords[n_keywords + 1] = {
    "auto",     "break",  "case",     "char",   "const",    "continue", "default",
    "do",       "double", "else",     "enum",   "extern",   "float",    "for",
    "goto",     "if",     "int",      "long",   "register", "return",   "short",
    "signed",   "sizeof", "static",   "struct", "switch",   "typedef",  "union",
    "unsigned", "void",   "volatile", "while",    nullptr,
};

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_word(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_include_name(int c) {
  return is_letter(c) || is_digit(c) || c == '.' || c == '/' || c == '\\';
}
// What may follow a backslash in a literal; NUL belongs to no rule's class.
bool escapable(int c) { return c != '\n' && c != 0; }

struct Builder {
  std::uint16_t next[Automaton::max_states][256] = {};
  std::uint8_t accept[Automaton::max_states] = {};
  int n_states = 0;

  int add(std::uint8_t rule) {
    if (n_states == Automaton::max_states) std::abort();  // the rules outgrew the table
    accept[n_states] = rule;
    return n_states++;
  }
  template <class Pred>
  void on(int from, Pred pred, int to) {
    for (int c = 0; c < 256; ++c)
      if (pred(c)) next[from][c] = static_cast<std::uint16_t>(to);
  }
  void on(int from, char c, int to) {
    next[from][static_cast<unsigned char>(c)] = static_cast<std::uint16_t>(to);
  }
  // Every transition of `from` becomes that of `like`.
  void copy(int from, int like) {
    for (int c = 0; c < 256; ++c) next[from][c] = next[like][c];
  }

  // Spells word from root in a tree of name states; a character of a name
  // (`in_name`) off the tree goes to `other`.  Returns the state of the word.
  int spell(int root, const char* word, std::uint8_t rule, int other, bool (*in_name)(int) = is_word) {
    int s = root;
    for (const char* p = word; *p; ++p) {
      int t = next[s][static_cast<unsigned char>(*p)];
      if (t == other) {
        t = add(rule);
        on(t, in_name, other);
        on(s, *p, t);
      }
      s = t;
    }
    return s;
  }
};

// Names: identifiers (a `starts` character, then `in_name` characters), with
// the keywords of the list spelt out inside them.  Returns the state of a
// name.
int build_names(Builder& b, const char* const* list, bool (*starts)(int), bool (*in_name)(int)) {
  int name = b.add(RULE_IDENT);
  b.on(name, in_name, name);
  b.on(Automaton::start, starts, name);
  for (const char* const* k = list; *k; ++k)
    b.accept[b.spell(Automaton::start, *k, RULE_IDENT, name, in_name)] = RULE_KEYWORD;
  return name;
}

// Directive words after '#' (a word begins with a `starts` character), the
// include directive with a bracketed name (of `in_name` characters), and the
// macro directives.
void build_directives(Builder& b, bool (*starts)(int), bool (*in_name)(int)) {
  int hash = b.add(RULE_OTHER);
  int blanks = b.add(NO_RULE);
  b.on(Automaton::start, '#', hash);
  b.on(hash, is_blank, blanks);
  b.on(blanks, is_blank, blanks);
  int word = b.add(RULE_DIRECTIVE);
  b.on(word, is_word, word);
  b.on(hash, starts, word);

  int define = b.spell(hash, "define", RULE_DIRECTIVE, word);
  b.accept[define] = RULE_DEFINE;
  int define_blanks = b.add(RULE_DEFINE);
  b.on(define, is_blank, define_blanks);
  b.on(define_blanks, is_blank, define_blanks);

  b.accept[b.spell(hash, "ifdef", RULE_DIRECTIVE, word)] = RULE_IFDEF;
  b.accept[b.spell(hash, "ifndef", RULE_DIRECTIVE, word)] = RULE_IFDEF;

  int include = b.spell(hash, "include", RULE_DIRECTIVE, word);
  int include_blanks = b.add(NO_RULE);
  int open = b.add(NO_RULE);
  int name = b.add(NO_RULE);
  int done = b.add(RULE_INCLUDE);
  b.on(include, is_blank, include_blanks);
  b.on(include_blanks, is_blank, include_blanks);
  b.on(include, '<', open);
  b.on(include_blanks, '<', open);
  b.on(open, in_name, name);
  b.on(name, in_name, name);
  b.on(name, '>', done);

  // blanks after '#' lead on to the same words as '#' itself
  for (int c = 0; c < 256; ++c)
    if (starts(c)) b.next[blanks][c] = b.next[hash][c];
}

// A literal between two quote characters q: any characters but q, the
// backslash and NUL, or a backslash and any character but a line end or NUL.
// The opening quote alone is a single-character token.
void build_literal(Builder& b, char q, int min_inside, std::uint8_t rule) {
  int open = b.add(RULE_OTHER);
  int inside = b.add(NO_RULE);
  int escape = b.add(NO_RULE);
  int done = b.add(rule);
  auto plain = [q](int c) { return c != q && c != '\\' && c != 0; };
  b.on(Automaton::start, q, open);
  for (int s : {open, inside}) {
    b.on(s, plain, inside);
    b.on(s, '\\', escape);
  }
  if (min_inside == 0) b.on(open, q, done);
  b.on(inside, q, done);
  b.on(escape, escapable, inside);
}

void build_rest(Builder& b) {
  int comment_slash = b.add(RULE_OTHER);
  int comment = b.add(RULE_COMMENT);
  b.on(Automaton::start, '/', comment_slash);
  b.on(comment_slash, '*', comment);

  int newline = b.add(RULE_NEWLINE);
  b.on(Automaton::start, '\n', newline);

  int zero = b.add(RULE_OTHER);
  int zero_x = b.add(NO_RULE);
  int hex = b.add(RULE_HEX);
  b.on(Automaton::start, '0', zero);
  b.on(zero, 'x', zero_x);
  b.on(zero_x, is_hex, hex);
}

bool same_column(const Builder& b, int c, int d) {
  for (int s = 0; s < b.n_states; ++s)
    if (b.next[s][c] != b.next[s][d]) return false;
  return true;
}

// Bytes that lead every state to the same next state form one class.
void merge_classes(const Builder& b, Automaton& a) {
  int representative[256];
  a.n_classes = 0;
  for (int c = 0; c < 256; ++c) {
    int k = 0;
    while (k < a.n_classes && !same_column(b, c, representative[k])) ++k;
    if (k == a.n_classes) representative[a.n_classes++] = c;
    a.char_class[c] = static_cast<std::uint8_t>(k);
  }
  for (int s = 0; s < a.n_states; ++s)
    for (int k = 0; k < a.n_classes; ++k) {
      std::uint16_t t = b.next[s][representative[k]];
      a.next[s * a.n_classes + k] = t;
      if (t != Automaton::dead) a.extends[s] = 1;
    }
}

// The scan loop's tables, by row offset.
void fill_rows(Automaton& a) {
  for (int s = 0; s < a.n_states; ++s) {
    int row = s * a.n_classes;
    for (int k = 0; k < a.n_classes; ++k)
      a.jump[row + k] = static_cast<std::uint16_t>(a.next[row + k] * a.n_classes);
    a.extends_row[row] = a.extends[s];
    for (int cond : {NORMAL, MACRO_NAME}) a.accept_row[cond][row] = a.accept[cond][s];
  }
}

// The quick path's view of the names: the same predicates and keywords as
// the automaton's name states.
void fill_names(Automaton& a, const char* const* list, bool (*starts)(int), bool (*in_name)(int)) {
  for (int c = 0; c < 256; ++c) {
    a.name_start[c] = starts(c);
    a.name_char[c] = in_name(c);
  }
  for (int k = 0; list[k]; ++k) {
    int len = static_cast<int>(std::strlen(list[k]));
    Packed p;
    if (!pack(list[k], len, &p)) std::abort();  // a keyword of more than 16 characters
    int h = keyword_hash(p);
    while (a.keyword_word[h].word[0]) h = (h + 1) & (Automaton::keyword_slots - 1);
    a.keyword_word[h] = p;
    a.keyword_lengths[static_cast<unsigned char>(list[k][0])] |= 1u << (len < 31 ? len : 31);
  }
}

// The form of name_run that finds exactly the name characters, if any.
int name_vector_for(const Automaton& a) {
#if defined(__SSE2__)
  for (int form : {1, 2}) {
    bool same = true;
    for (int c = 0; c < 256 && same; ++c) {
      unsigned char bytes[16];
      std::memset(bytes, c, sizeof bytes);
      same = (word_bytes16(bytes, form == 2) == 0xffffu) == (a.name_char[c] != 0);
    }
    if (same) return form;
  }
#else
  (void)a;
#endif
  return 0;
}

// The tables of the scan loop and of its quick paths from the states made.
void finish(const Builder& b, Automaton& a, const char* const* names, bool (*starts)(int),
            bool (*in_name)(int)) {
  a.n_states = b.n_states;
  merge_classes(b, a);
  for (int s = 0; s < a.n_states; ++s) {
    a.accept[NORMAL][s] = b.accept[s];
    a.accept[MACRO_NAME][s] = b.accept[s] == RULE_IDENT ? std::uint8_t{RULE_MACRO} : b.accept[s];
  }
  fill_rows(a);
  fill_names(a, names, starts, in_name);
  a.name_vector = name_vector_for(a);
  for (int c = 0; c < 256; ++c) {
    int t = a.step(Automaton::start, static_cast<unsigned char>(c));
    std::uint8_t rule = a.accept[NORMAL][t];
    a.single[c] = t != Automaton::dead && !a.extends[t] && (rule == RULE_OTHER || rule == RULE_NEWLINE);
    a.quick[c] = a.single[c] ? QUICK_SINGLE : a.name_start[c] ? QUICK_NAME : QUICK_NONE;
  }
  a.quick[static_cast<unsigned char>('#')] = QUICK_HASH;
  a.quick[static_cast<unsigned char>('/')] = QUICK_SLASH;
}

// The builder's table is too large for a stack that may not grow where
// memory is short; taken from the heap, running short is a std::bad_alloc
// that the run reports.
std::unique_ptr<Builder> new_builder() { return std::unique_ptr<Builder>(new Builder); }

void build(Automaton& a) {
  std::unique_ptr<Builder> owned = new_builder();
  Builder& b = *owned;
  b.add(NO_RULE);  // dead
  b.add(NO_RULE);  // start
  int other = b.add(RULE_OTHER);
  b.on(Automaton::start, [](int c) { return c != 0; }, other);  // NUL matches no rule
  build_names(b, keywords, is_letter, is_word);
  build_directives(b, is_letter, is_include_name);
  build_literal(b, '"', 0, RULE_STRING);
  build_literal(b, '\'', 1, RULE_CHAR);
  build_rest(b);
  finish(b, a, keywords, is_letter, is_word);
  for (int c = 0; c < 256; ++c) a.directive_start[c] = is_letter(c);
  a.quick[static_cast<unsigned char>('0')] = QUICK_ZERO;
}

// ---------------------------------------------------------------- today's C

const char* const keywords_c17[] = {
    "auto",       "break",     "case",     "char",           "const",         "continue",
    "default",    "do",        "double",   "else",           "enum",          "extern",
    "float",      "for",       "goto",     "if",             "inline",        "int",
    "long",       "register",  "restrict", "return",         "short",         "signed",
    "sizeof",     "static",    "struct",   "switch",         "typedef",       "union",
    "unsigned",   "void",      "volatile", "while",          "_Alignas",      "_Alignof",
    "_Atomic",    "_Bool",     "_Complex", "_Generic",       "_Imaginary",    "_Noreturn",
    "_Static_assert", "_Thread_local", nullptr,
};

bool is_name_start(int c) { return is_letter(c) || c == '_'; }
// A byte of 128 or more is a character of a name, as UTF-8 names are.
bool is_name_start_utf8(int c) { return is_name_start(c) || c >= 128; }
bool is_name_char_utf8(int c) { return is_word(c) || c >= 128; }
bool is_header_char(int c) { return c != '>' && c != '\n' && c != 0; }
bool is_pp_char(int c) { return is_word(c) || c == '.'; }
bool is_exponent(int c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P'; }

// A backslash inside a token: from `bs`, a line end (or a carriage return
// and a line end) makes a splice, after which `after` takes the token on
// to `to`.  Returns the state after the splice.
int build_splice(Builder& b, int bs, bool (*after)(int), int to) {
  int bs_cr = b.add(NO_RULE);
  int splice = b.add(NO_RULE);
  b.on(bs, '\n', splice);
  b.on(bs, '\r', bs_cr);
  b.on(bs_cr, '\n', splice);
  b.on(splice, after, to);
  b.on(splice, '\\', bs);
  return splice;
}

// A universal character name after a backslash: u and four hex digits, or U
// and eight, leading to `to`.
void build_ucn(Builder& b, int bs, int to) {
  for (int digits : {4, 8}) {
    int s = b.add(NO_RULE);
    b.on(bs, digits == 4 ? 'u' : 'U', s);
    for (int i = 1; i < digits; ++i) {
      int t = b.add(NO_RULE);
      b.on(s, is_hex, t);
      s = t;
    }
    b.on(s, is_hex, to);
  }
}

// Names: a letter, an underscore or a byte of a UTF-8 character, then those
// and digits, with universal character names anywhere and splices between
// characters; the keywords spelt out inside them, and the prefixes of
// literals.
void build_names_c17(Builder& b, int* str_open, int* chr_open) {
  int first = b.n_states;
  int name = build_names(b, keywords_c17, is_name_start_utf8, is_name_char_utf8);
  int prefixes[] = {b.spell(Automaton::start, "L", RULE_IDENT, name, is_name_char_utf8),
                    b.spell(Automaton::start, "u", RULE_IDENT, name, is_name_char_utf8),
                    b.spell(Automaton::start, "U", RULE_IDENT, name, is_name_char_utf8),
                    b.spell(Automaton::start, "u8", RULE_IDENT, name, is_name_char_utf8)};
  int last = b.n_states;

  *str_open = b.add(RULE_OPEN_LITERAL);
  *chr_open = b.add(RULE_OPEN_LITERAL);
  b.on(Automaton::start, '"', *str_open);
  b.on(Automaton::start, '\'', *chr_open);
  for (int p : prefixes) b.on(p, '"', *str_open);
  for (int i = 0; i < 3; ++i) b.on(prefixes[i], '\'', *chr_open);

  int bs = b.add(NO_RULE);
  for (int s = first; s < last; ++s) b.on(s, '\\', bs);
  build_splice(b, bs, is_name_char_utf8, name);
  build_ucn(b, bs, name);
  int start_bs = b.add(RULE_OTHER);  // a lone backslash
  b.on(Automaton::start, '\\', start_bs);
  build_ucn(b, start_bs, name);
}

// A literal opened by q (its opening state made already).  A backslash
// directly before a line end is a splice, whatever stands before it, so each
// state of the literal (inside, or after an escaping backslash) has a twin
// for "a backslash is pending" and one for "a backslash and a carriage
// return are pending"; a pending backslash that turns out to be no splice
// is a character of the literal.  A line end, NUL or the end of the file
// leaves the literal open.
void build_literal_c17(Builder& b, int inside, char q, std::uint8_t rule) {
  int inside_bs = b.add(RULE_OPEN_LITERAL);
  int inside_bs_cr = b.add(RULE_OPEN_LITERAL);
  int escape = b.add(RULE_OPEN_LITERAL);
  int escape_bs = b.add(RULE_OPEN_LITERAL);
  int escape_bs_cr = b.add(RULE_OPEN_LITERAL);
  int done = b.add(rule);
  auto plain = [q](int c) { return c != q && c != '\\' && c != '\n' && c != 0; };
  b.on(inside, plain, inside);
  b.on(inside, q, done);
  b.on(inside, '\\', inside_bs);

  // a pending backslash inside: a splice, or an escape of what follows
  b.on(inside_bs, [](int c) { return c != 0; }, inside);
  b.on(inside_bs, '\\', escape_bs);
  b.on(inside_bs, '\r', inside_bs_cr);
  b.on(inside_bs, '\n', inside);
  b.copy(inside_bs_cr, inside);  // the backslash escaped the carriage return
  b.on(inside_bs_cr, '\n', inside);

  // after an escaping backslash, the escaped character
  b.on(escape, [](int c) { return c != 0 && c != '\n'; }, inside);
  b.on(escape, '\\', escape_bs);
  b.copy(escape_bs, inside);  // the pending backslash was the escaped character
  b.on(escape_bs, '\r', escape_bs_cr);
  b.on(escape_bs, '\n', escape);
  b.copy(escape_bs_cr, inside);
  b.on(escape_bs_cr, '\n', escape);
}

// Comments of both kinds, the line end, and preprocessing numbers: a digit
// or a dot and a digit, then letters, digits, underscores, dots, a sign
// after an exponent letter, and splices.
void build_rest_c17(Builder& b) {
  int slash = b.add(RULE_OTHER);
  b.on(Automaton::start, '/', slash);
  b.on(slash, '*', b.add(RULE_COMMENT));
  b.on(slash, '/', b.add(RULE_LINE_COMMENT));
  b.on(Automaton::start, '\n', b.add(RULE_NEWLINE));

  int number = b.add(RULE_NUMBER);
  int exponent = b.add(RULE_NUMBER);
  int dot = b.add(RULE_OTHER);
  b.on(Automaton::start, is_digit, number);
  b.on(Automaton::start, '.', dot);
  b.on(dot, is_digit, number);
  b.on(number, is_pp_char, number);
  b.on(number, is_exponent, exponent);
  b.copy(exponent, number);
  b.on(exponent, '+', number);
  b.on(exponent, '-', number);
  int bs = b.add(NO_RULE);
  b.on(number, '\\', bs);
  b.on(exponent, '\\', bs);
  int splice = build_splice(b, bs, is_pp_char, number);
  b.on(splice, is_exponent, exponent);
}

void build_c17(Automaton& a) {
  std::unique_ptr<Builder> owned = new_builder();
  Builder& b = *owned;
  b.add(NO_RULE);  // dead
  b.add(NO_RULE);  // start
  int other = b.add(RULE_OTHER);
  b.on(Automaton::start, [](int c) { return c != 0; }, other);  // NUL matches no rule
  int str_open, chr_open;
  build_names_c17(b, &str_open, &chr_open);
  build_literal_c17(b, str_open, '"', RULE_STRING);
  build_literal_c17(b, chr_open, '\'', RULE_CHAR);
  build_directives(b, is_name_start, is_header_char);
  build_rest_c17(b);
  finish(b, a, keywords_c17, is_name_start_utf8, is_name_char_utf8);
  for (int c : {'\\', '"', '\''}) a.name_unsure_end[c] = 1;
  for (int c = 0; c < 256; ++c) {
    a.directive_start[c] = is_name_start(c);
    if (is_digit(c)) a.quick[c] = QUICK_NUMBER;
  }
  a.quick[static_cast<unsigned char>('.')] = QUICK_DOT;
  a.line_comments = true;
}

}  // namespace

const Automaton& automaton() {
  static const Automaton* a = [] {
    static Automaton built;
    build(built);
    return &built;
  }();
  return *a;
}

const Automaton& automaton_c17() {
  static const Automaton* a = [] {
    static Automaton built;
    build_c17(built);
    return &built;
  }();
  return *a;
}

int longest_match(const char* text, int len, int cond, int* rule) {
  return longest_match(automaton(), text, len, cond, rule);
}

int longest_match(const Automaton& a, const char* text, int len, int cond, int* rule) {
  int state = Automaton::start;
  int best = 0;
  *rule = NO_RULE;
  for (int i = 0; i < len && a.extends[state]; ++i) {
    state = a.step(state, static_cast<unsigned char>(text[i]));
    if (a.accept[cond][state] != NO_RULE) {
      best = i + 1;
      *rule = a.accept[cond][state];
    }
  }
  return best;
}

}  // namespace ranfel
