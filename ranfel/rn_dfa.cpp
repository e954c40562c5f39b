// Construction of the scanner's automaton.  States are made one by one over
// single bytes, then bytes that behave alike in every state are merged into
// character classes, giving a small table.
#include "rn_dfa.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
  std::uint8_t next[Automaton::max_states][256] = {};
  std::uint8_t accept[Automaton::max_states] = {};
  int n_states = 0;

  int add(std::uint8_t rule) {
    if (n_states == Automaton::max_states) std::abort();  // the rules outgrew a byte per state
    accept[n_states] = rule;
    return n_states++;
  }
  template <class Pred>
  void on(int from, Pred pred, int to) {
    for (int c = 0; c < 256; ++c)
      if (pred(c)) next[from][c] = static_cast<std::uint8_t>(to);
  }
  void on(int from, char c, int to) {
    next[from][static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(to);
  }

  // Spells word from root in a tree of name states; a letter, digit or
  // underscore off the tree goes to `other`.  Returns the state of the word.
  int spell(int root, const char* word, std::uint8_t rule, int other) {
    int s = root;
    for (const char* p = word; *p; ++p) {
      int t = next[s][static_cast<unsigned char>(*p)];
      if (t == other) {
        t = add(rule);
        on(t, is_word, other);
        on(s, *p, t);
      }
      s = t;
    }
    return s;
  }
};

// Names: identifiers, with the keywords spelt out inside them.
void build_names(Builder& b) {
  int name = b.add(RULE_IDENT);
  b.on(name, is_word, name);
  b.on(Automaton::start, is_letter, name);
  for (const char* const* k = keywords; *k; ++k)
    b.accept[b.spell(Automaton::start, *k, RULE_IDENT, name)] = RULE_KEYWORD;
}

// Directive words after '#', the include directive with a bracketed name,
// and the macro directives.
void build_directives(Builder& b) {
  int hash = b.add(RULE_OTHER);
  int blanks = b.add(NO_RULE);
  b.on(Automaton::start, '#', hash);
  b.on(hash, is_blank, blanks);
  b.on(blanks, is_blank, blanks);
  int word = b.add(RULE_DIRECTIVE);
  b.on(word, is_word, word);
  b.on(hash, is_letter, word);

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
  b.on(open, is_include_name, name);
  b.on(name, is_include_name, name);
  b.on(name, '>', done);

  // blanks after '#' lead on to the same words as '#' itself
  for (int c = 0; c < 256; ++c)
    if (is_letter(c)) b.next[blanks][c] = b.next[hash][c];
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
      std::uint8_t t = b.next[s][representative[k]];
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

int keyword_hash(const char* text, int len) {
  auto c = [&](int i) { return static_cast<unsigned char>(text[i]); };
  return (len + c(0) * 3 + c(len - 1) * 7) & (Automaton::keyword_slots - 1);
}

// The quick path's view of the names: the same predicates and keywords as
// the automaton's name states.
void fill_names(Automaton& a, const char* const* list) {
  for (int c = 0; c < 256; ++c) {
    a.name_start[c] = is_letter(c);
    a.name_char[c] = is_word(c);
  }
  a.keywords = list;
  for (int k = 0; list[k]; ++k) {
    int len = static_cast<int>(std::strlen(list[k]));
    int h = keyword_hash(list[k], len);
    while (a.keyword_slot[h]) h = (h + 1) & (Automaton::keyword_slots - 1);
    a.keyword_slot[h] = static_cast<std::uint8_t>(k + 1);
    a.keyword_len[h] = static_cast<std::uint8_t>(len);
    a.keyword_lengths[static_cast<unsigned char>(list[k][0])] |= 1u << (len < 31 ? len : 31);
  }
}

void build(Automaton& a) {
  Builder b;
  b.add(NO_RULE);  // dead
  b.add(NO_RULE);  // start
  int other = b.add(RULE_OTHER);
  b.on(Automaton::start, [](int c) { return c != 0; }, other);  // NUL matches no rule
  build_names(b);
  build_directives(b);
  build_literal(b, '"', 0, RULE_STRING);
  build_literal(b, '\'', 1, RULE_CHAR);
  build_rest(b);

  a.n_states = b.n_states;
  merge_classes(b, a);
  for (int s = 0; s < a.n_states; ++s) {
    a.accept[NORMAL][s] = b.accept[s];
    a.accept[MACRO_NAME][s] = b.accept[s] == RULE_IDENT ? std::uint8_t{RULE_MACRO} : b.accept[s];
  }
  fill_rows(a);
  fill_names(a, keywords);
  for (int c = 0; c < 256; ++c) {
    int t = a.step(Automaton::start, static_cast<unsigned char>(c));
    std::uint8_t rule = a.accept[NORMAL][t];
    a.single[c] = t != Automaton::dead && !a.extends[t] && (rule == RULE_OTHER || rule == RULE_NEWLINE);
  }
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

bool is_keyword(const Automaton& a, const char* text, int len) {
  if (!((a.keyword_lengths[static_cast<unsigned char>(text[0])] >> (len < 31 ? len : 31)) & 1)) return false;
  for (int h = keyword_hash(text, len); a.keyword_slot[h]; h = (h + 1) & (Automaton::keyword_slots - 1)) {
    if (a.keyword_len[h] != len) continue;
    const char* k = a.keywords[a.keyword_slot[h] - 1];
    int i = 0;
    while (i < len && k[i] == text[i]) ++i;
    if (i == len) return true;
  }
  return false;
}

int longest_match(const char* text, int len, int cond, int* rule) {
  const Automaton& a = automaton();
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
