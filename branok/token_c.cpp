// The tokenizer of today's C (-c): a backslash before a line end splices
// the lines, // comments run to the end of the line and block comments do
// not nest, literals take their prefix and end at an unspliced line end,
// preprocessing numbers are one token, names may begin with an underscore,
// and an include directive is a # that begins a line.  Every byte is listed
// once, as it is read; the tokens are what the cross-reference takes.
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// The next byte of the file, listed as it is read; -1 at the end.
int raw(RunState& st, TextFile& f) {
  int c = f.get();
  if (c < 0) return -1;
  if (c == '\n') new_line(st);
  else echo(st, c);
  return c;
}

// The next character after the splices: a backslash directly before a line
// end takes both away.  Characters given back come first.
// s.cline is the line on which the character returned stands.
int next(RunState& st, TextFile& f, CScan& s) {
  if (s.nback > 0) {
    --s.nback;
    s.cline = s.back[s.nback].line;
    return s.back[s.nback].c;
  }
  for (;;) {
    int c = s.pending >= 0 ? s.pending : raw(st, f);
    s.pending = -1;
    s.cline = st.linum;
    if (c != '\\') return c;
    int d = raw(st, f);
    if (d != '\n') {
      s.pending = d;  // looked at again: it may begin a splice itself
      return c;
    }
  }
}

void give_back(CScan& s, int c, int line) {
  if (c >= 0) s.back[s.nback++] = {c, line};
}

// Gives back the character just read.
void give_back(CScan& s, int c) { give_back(s, c, s.cline); }

// After a backslash: the rest of a universal character name (u and four hex
// digits, or U and eight) is appended to name and true returned; otherwise
// everything read is given back.
bool read_ucn(RunState& st, TextFile& f, CScan& s, std::string* name) {
  int got[9], line[9];
  got[0] = next(st, f, s);
  line[0] = s.cline;
  int digits = got[0] == 'u' ? 4 : got[0] == 'U' ? 8 : 0;
  int n = 1;
  while (n <= digits) {
    got[n] = next(st, f, s);
    line[n] = s.cline;
    if (!is_hex(got[n++])) break;
  }
  if (digits && n == digits + 1 && is_hex(got[digits])) {
    *name += '\\';
    for (int i = 0; i < n; ++i) *name += static_cast<char>(got[i]);
    return true;
  }
  while (n > 0) {
    --n;
    give_back(s, got[n], line[n]);
  }
  return false;
}

// A name from its first character on; the character after it is given back.
void read_name(RunState& st, TextFile& f, CScan& s, std::string* name) {
  for (;;) {
    int c = next(st, f, s);
    if (is_name_char(c)) {
      *name += static_cast<char>(c);
    } else if (c == '\\' && read_ucn(st, f, s, name)) {
    } else {
      give_back(s, c);
      return;
    }
  }
}

// The rest of a preprocessing number: digits, letters, underscores, dots,
// and a sign after an exponent letter.
void skip_number(RunState& st, TextFile& f, CScan& s) {
  for (;;) {
    int c = next(st, f, s);
    if (c == 'e' || c == 'E' || c == 'p' || c == 'P') {
      int d = next(st, f, s);
      if (d != '+' && d != '-') give_back(s, d);
    } else if (is_name_char(c) || c == '.') {
    } else if (c == '\\') {
      std::string ucn;
      if (!read_ucn(st, f, s, &ucn)) {
        give_back(s, c);
        return;
      }
    } else {
      give_back(s, c);
      return;
    }
  }
}

// The rest of a literal opened by q; a backslash takes the next character
// with it, and a line end ends an unclosed literal (it is read next).
void skip_literal(RunState& st, TextFile& f, CScan& s, int q) {
  for (;;) {
    int c = next(st, f, s);
    if (c < 0 || c == q) return;
    if (c == '\\') c = next(st, f, s);
    if (c < 0) return;
    if (c == '\n') {
      give_back(s, c);
      return;
    }
  }
}

void skip_block_comment(RunState& st, TextFile& f, CScan& s) {
  int previous = 0;
  for (;;) {
    int c = next(st, f, s);
    if (c < 0 || (previous == '*' && c == '/')) return;
    previous = c;
  }
}

void skip_line_comment(RunState& st, TextFile& f, CScan& s) {
  for (;;) {
    int c = next(st, f, s);
    if (c < 0) return;
    if (c == '\n') {
      give_back(s, c);
      return;
    }
  }
}

// Blanks and comments on the same line; the character after them.
int skip_space(RunState& st, TextFile& f, CScan& s) {
  for (;;) {
    int c = next(st, f, s);
    if (is_blank(c)) continue;
    if (c != '/') return c;
    int d = next(st, f, s);
    if (d == '*') {
      skip_block_comment(st, f, s);
    } else if (d == '/') {
      skip_line_comment(st, f, s);
    } else {
      give_back(s, d);
      return c;
    }
  }
}

// The name of an include directive between q and its closing delimiter, on
// one line and cut at a NUL; false when the line ends first.
bool read_header_name(RunState& st, TextFile& f, CScan& s, int q, std::string* name) {
  int closing = q == '<' ? '>' : '"';
  bool cut = false;
  for (;;) {
    int c = next(st, f, s);
    if (c < 0) return false;
    if (c == '\n') {
      give_back(s, c);
      return false;
    }
    if (c == closing) return true;
    if (c == 0) cut = true;
    if (!cut) *name += static_cast<char>(c);
  }
}

// A # that begins a line: the directive's name is no token; an include
// directive gives its file name.  Any other form of include is read on as
// ordinary text.
int read_directive(RunState& st, TextFile& f, CScan& s, std::string* token) {
  int c = skip_space(st, f, s);
  if (!is_letter(c) && c != '_') {
    give_back(s, c);
    return c_none;
  }
  std::string word(1, static_cast<char>(c));
  read_name(st, f, s, &word);
  if (word != "include") return c_none;
  c = skip_space(st, f, s);
  if (c != '<' && c != '"') {
    give_back(s, c);
    return c_none;
  }
  token->clear();
  if (!read_header_name(st, f, s, c, token)) return c_none;
  return c == '<' ? c_include_bracketed : c_include_quoted;
}

bool is_prefix(const std::string& name, int quote) {
  if (name == "L" || name == "u" || name == "U") return true;
  return quote == '"' && name == "u8";
}

// The 44 keywords, compared with their case.
const char* const keywords_c[] = {
    "auto",       "break",     "case",     "char",           "const",         "continue",
    "default",    "do",        "double",   "else",           "enum",          "extern",
    "float",      "for",       "goto",     "if",             "inline",        "int",
    "long",       "register",  "restrict", "return",         "short",         "signed",
    "sizeof",     "static",    "struct",   "switch",         "typedef",       "union",
    "unsigned",   "void",      "volatile", "while",          "_Alignas",      "_Alignof",
    "_Atomic",    "_Bool",     "_Complex", "_Generic",       "_Imaginary",    "_Noreturn",
    "_Static_assert", "_Thread_local",
};

}  // namespace

int get_token_c(RunState& st, TextFile& f, CScan& s, std::string& token, int* eof,
                int* first_line) {
  *eof = 0;
  for (;;) {
    int c = next(st, f, s);
    if (c < 0) {
      *eof = 1;
      return c_none;
    }
    if (c == '\n') {
      s.line_start = true;
      continue;
    }
    if (is_blank(c)) continue;
    if (c == '/') {
      int d = next(st, f, s);
      if (d == '*') {
        skip_block_comment(st, f, s);
        continue;
      }
      if (d == '/') {
        skip_line_comment(st, f, s);
        continue;
      }
      give_back(s, d);
      s.line_start = false;
      continue;
    }
    bool at_line_start = s.line_start;
    s.line_start = false;
    int line = s.cline;
    if (c == '"' || c == '\'') {
      skip_literal(st, f, s, c);
    } else if (c == '#' && at_line_start) {
      int kind = read_directive(st, f, s, &token);
      if (kind != c_none) {
        *first_line = line;
        return kind;
      }
    } else if (is_digit(c)) {
      skip_number(st, f, s);
    } else if (c == '.') {
      int d = next(st, f, s);
      if (is_digit(d)) skip_number(st, f, s);
      else give_back(s, d);
    } else {
      std::string name;
      if (is_letter(c) || c == '_') name = static_cast<char>(c);
      else if (c != '\\' || !read_ucn(st, f, s, &name)) continue;
      read_name(st, f, s, &name);
      int d = next(st, f, s);
      if ((d == '"' || d == '\'') && is_prefix(name, d)) {
        skip_literal(st, f, s, d);
        continue;
      }
      give_back(s, d);
      token = name.substr(0, token_max);
      *first_line = line;
      return c_name;
    }
  }
}

int check_for_resword_c(const RunState& st, const std::string& c_token) {
  if (st.do_res_wds) return 1;
  for (const char* k : keywords_c)
    if (c_token == k) return 0;
  return 1;
}

}  // namespace branok
