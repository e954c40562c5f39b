// The tokenizer of today's C (-c): a backslash before a line end splices
// the lines, // comments run to the end of the line and block comments do
// not nest, literals take their prefix and end at an unspliced line end,
// preprocessing numbers are one token, names may begin with an underscore,
// and an include directive is a # that begins a line.  A byte of 128 or
// more is a name character, as in UTF-8 names.  Every byte is listed once,
// as it is read; the tokens are what the cross-reference takes, and, when
// the roles of names are wanted, the punctuators and literals around them.
#include <string_view>

#include "file_refs.h"
#include "reader.h"
#include "roles.h"
#include "run_state.h"

namespace branok {

namespace {

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c >= 128; }
constexpr bool starts_name(int c) { return is_letter(c) || c == '_' || c >= 128; }
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

// One call's view of a file: the bytes read ahead are taken one by one and
// listed in runs, a line end at once (so that linum is that of the last byte
// taken), everything by the time the call returns; the exit lists what was
// taken before then.
struct Source final : TakenBytes {
  Source(RunState& state, TextFile& file, CScan& scan) : st(state), f(file), s(scan) { reload(); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  RunState& st;
  TextFile& f;
  CScan& s;
  const unsigned char* next = nullptr;      // the next byte of the read-ahead
  const unsigned char* end = nullptr;       // the end of the read-ahead
  const unsigned char* unlisted = nullptr;  // the first byte taken and not yet listed
  const unsigned char* origin = nullptr;    // where the read-ahead began
  long long origin_off = 0;                 // its offset in the file
  long long last_off = 0;                   // the offset of the last byte taken by raw

  void reload() {
    next = f.ahead();
    end = f.ahead_end();
    unlisted = next;
    origin = next;
    origin_off = f.offset();
  }
  long long offset(const unsigned char* p) const { return origin_off + (p - origin); }
  int column(const unsigned char* p) const { return static_cast<int>(offset(p) - s.line_off + 1); }
  // The bytes count as listed before they are: an exit on the way (a failed
  // write) must not list them again.
  void list_run(const unsigned char* upto) {
    const unsigned char* from = unlisted;
    unlisted = upto;
    if (f.listed && upto > from) {
      const char* text = reinterpret_cast<const char*>(from);
      size_t len = static_cast<size_t>(upto - from);
      if (s.refs) s.refs->line_text(text, len);
      echo_run(st, text, len);
    }
  }
  void list_taken() override { list_run(next); }
  // The byte just taken was a line end: the line is whole, the next begins.
  void line_end(long long next_off) {
    s.line_no++;
    s.line_off = next_off;
    if (s.refs) s.refs->end_line(s.token_line);
    if (f.listed) new_line(st);
  }
  // Lists what was taken and gives the file its position back.
  void finish() {
    list_run(next);
    f.take_to(next);
  }
};

// The next byte of the file, listed; -1 at the end.  A carriage return and
// a Ctrl-Z, and the end of what was read ahead, go through the file's own
// reading of a byte.
int raw(Source& in) {
  if (in.next < in.end) {
    int c = *in.next;
    if (c != '\r' && c != 26) {
      in.last_off = in.offset(in.next);
      ++in.next;
      if (c == '\n') {
        in.list_run(in.next - 1);
        in.unlisted = in.next;
        in.line_end(in.offset(in.next));
      }
      return c;
    }
  }
  in.finish();
  in.last_off = in.f.offset();
  int c = in.f.get();
  if (c == '\n') {
    in.line_end(in.f.offset());
  } else if (c >= 0 && in.f.listed) {
    char ch = static_cast<char>(c);
    if (in.s.refs) in.s.refs->line_text(&ch, 1);
    echo(in.st, c);
  }
  in.reload();
  return c;
}

// The next character after the splices: a backslash directly before a line
// end takes both away.  Characters given back come first.
// s.cline and s.ccol are the line and column where the character returned
// stands.
int next(Source& in) {
  CScan& s = in.s;
  if (in.next < in.end && s.nback == 0 && s.pending < 0) {
    int c = *in.next;
    if (c != '\\' && c != '\n' && c != '\r' && c != 26) {  // no splice, nothing to count
      s.cline = s.line_no;
      s.ccol = in.column(in.next);
      ++in.next;
      return c;
    }
  }
  if (s.nback > 0) {
    --s.nback;
    s.cline = s.back[s.nback].line;
    s.ccol = s.back[s.nback].col;
    return s.back[s.nback].c;
  }
  for (;;) {
    int c, col;
    if (s.pending >= 0) {
      c = s.pending;
      col = s.pending_col;
    } else {
      c = raw(in);
      col = static_cast<int>(in.last_off - s.line_off + 1);
    }
    s.pending = -1;
    s.cline = s.line_no;
    s.ccol = col;
    if (c != '\\') return c;
    int d = raw(in);
    if (d != '\n') {
      s.pending = d;  // looked at again: it may begin a splice itself
      s.pending_col = static_cast<int>(in.last_off - s.line_off + 1);
      return c;
    }
  }
}

void give_back(CScan& s, int c, int line, int col) {
  if (c >= 0) s.back[s.nback++] = {c, line, col};
}

// Gives back the character just read.
void give_back(CScan& s, int c) { give_back(s, c, s.cline, s.ccol); }

// Byte tables for taking runs: a byte marked 1 stops the run.  Every table
// stops at a backslash (a splice may begin), a line end (it is counted),
// a carriage return and a Ctrl-Z (the file's own reading decides them).
struct RunStops {
  unsigned char stop[256];
};

template <typename Pred>
constexpr RunStops make_stops(Pred stops) {
  RunStops t{};
  for (int c = 0; c < 256; ++c)
    t.stop[c] = stops(c) || c == '\\' || c == '\n' || c == '\r' || c == 26 ? 1 : 0;
  return t;
}

constexpr RunStops name_stops = make_stops([](int c) { return !is_name_char(c); });
constexpr RunStops number_stops = make_stops([](int c) {
  return !(is_name_char(c) || c == '.') || c == 'e' || c == 'E' || c == 'p' || c == 'P';
});
constexpr RunStops string_stops = make_stops([](int c) { return c == '"'; });
constexpr RunStops character_stops = make_stops([](int c) { return c == '\''; });
constexpr RunStops block_comment_stops = make_stops([](int c) { return c == '*'; });
constexpr RunStops line_comment_stops = make_stops([](int) { return false; });

// Takes the bytes up to the first that stops, straight from what was read
// ahead (when nothing was given back); they are listed with the rest.
// Returns the first of them, or null when none was taken.
const unsigned char* take_run(Source& in, const RunStops& t) {
  if (in.s.nback > 0 || in.s.pending >= 0) return nullptr;
  const unsigned char* first = in.next;
  const unsigned char* p = first;
  while (p < in.end && !t.stop[*p]) ++p;
  in.next = p;
  return p > first ? first : nullptr;
}

// The same for the text of a block comment, which stops at an asterisk
// (and at a slash, which changes nothing there).
bool take_comment_run(Source& in) {
  if (in.s.nback > 0 || in.s.pending >= 0) return false;
  const unsigned char* first = in.next;
  in.next = find_in_comment(first, in.end, block_comment_stops.stop);
  return in.next > first;
}

// After a backslash: the rest of a universal character name (u and four hex
// digits, or U and eight) is appended to name and true returned; otherwise
// everything read is given back.
bool read_ucn(Source& in, std::string* name) {
  int got[9], line[9], col[9];
  got[0] = next(in);
  line[0] = in.s.cline;
  col[0] = in.s.ccol;
  int digits = got[0] == 'u' ? 4 : got[0] == 'U' ? 8 : 0;
  int n = 1;
  while (n <= digits) {
    got[n] = next(in);
    line[n] = in.s.cline;
    col[n] = in.s.ccol;
    if (!is_hex(got[n++])) break;
  }
  if (digits && n == digits + 1 && is_hex(got[digits])) {
    *name += '\\';
    for (int i = 0; i < n; ++i) *name += static_cast<char>(got[i]);
    return true;
  }
  while (n > 0) {
    --n;
    give_back(in.s, got[n], line[n], col[n]);
  }
  return false;
}

// A name from its first character on; the character after it is read next.
void read_name(Source& in, std::string* name) {
  for (;;) {
    if (const unsigned char* run = take_run(in, name_stops)) {
      name->append(reinterpret_cast<const char*>(run), static_cast<size_t>(in.next - run));
      // A byte that plainly ends the name stays where it is.
      if (in.next < in.end && *in.next != '\\' && *in.next != '\r' && *in.next != 26) return;
    }
    int c = next(in);
    if (is_name_char(c)) {
      *name += static_cast<char>(c);
    } else if (c == '\\' && read_ucn(in, name)) {
    } else {
      give_back(in.s, c);
      return;
    }
  }
}

// The rest of a preprocessing number: digits, letters, underscores, dots,
// and a sign after an exponent letter.
void skip_number(Source& in) {
  for (;;) {
    take_run(in, number_stops);
    int c = next(in);
    if (c == 'e' || c == 'E' || c == 'p' || c == 'P') {
      int d = next(in);
      if (d != '+' && d != '-') give_back(in.s, d);
    } else if (is_name_char(c) || c == '.') {
    } else if (c == '\\') {
      std::string ucn;
      if (!read_ucn(in, &ucn)) {
        give_back(in.s, c);
        return;
      }
    } else {
      give_back(in.s, c);
      return;
    }
  }
}

// The rest of a literal opened by q; a backslash takes the next character
// with it, and a line end ends an unclosed literal (it is read next).
void skip_literal(Source& in, int q) {
  for (;;) {
    take_run(in, q == '"' ? string_stops : character_stops);
    int c = next(in);
    if (c < 0 || c == q) return;
    if (c == '\\') c = next(in);
    if (c < 0) return;
    if (c == '\n') {
      give_back(in.s, c);
      return;
    }
  }
}

// Runs of the comment's text are taken straight from what was read ahead,
// and so are its line ends while nothing was given back.
void skip_block_comment(Source& in) {
  CScan& s = in.s;
  int previous = 0;
  for (;;) {
    if (previous != '*' && take_comment_run(in)) previous = 0;
    if (s.nback == 0 && s.pending < 0 && in.next < in.end && *in.next == '\n') {
      const unsigned char* p = in.next;
      in.last_off = in.offset(p);
      s.cline = s.line_no;
      s.ccol = in.column(p);
      ++in.next;
      in.list_run(p);
      in.unlisted = in.next;
      in.line_end(in.offset(in.next));
      previous = '\n';
      continue;
    }
    int c = next(in);
    if (c < 0 || (previous == '*' && c == '/')) return;
    previous = c;
  }
}

void skip_line_comment(Source& in) {
  for (;;) {
    take_run(in, line_comment_stops);
    int c = next(in);
    if (c < 0) return;
    if (c == '\n') {
      give_back(in.s, c);
      return;
    }
  }
}

// Blanks and comments on the same line; the character after them.
int skip_space(Source& in) {
  for (;;) {
    int c = next(in);
    if (is_blank(c)) continue;
    if (c != '/') return c;
    int d = next(in);
    if (d == '*') {
      skip_block_comment(in);
    } else if (d == '/') {
      skip_line_comment(in);
    } else {
      give_back(in.s, d);
      return c;
    }
  }
}

// The name of an include directive between q and its closing delimiter, on
// one line, every byte kept (a NUL too: such a name names no file); false
// when the line ends first.  *line and
// *col are where its first character stands (the closing delimiter's place
// for an empty name).
bool read_header_name(Source& in, int q, std::string* name, int* line, int* col) {
  int closing = q == '<' ? '>' : '"';
  bool first = true;
  for (;;) {
    int c = next(in);
    if (first) {
      *line = in.s.cline;
      *col = in.s.ccol;
      in.s.token_line = *line;  // its line is kept while the name goes on across splices
      first = false;
    }
    if (c < 0) return false;
    if (c == '\n') {
      give_back(in.s, c);
      return false;
    }
    if (c == closing) return true;
    *name += static_cast<char>(c);
  }
}

// A # that begins a line: the directive's name is no token; an include
// directive gives its file name and where it stands.  Any other form of
// include is read on as ordinary text.  When roles are wanted, any other
// directive gives its word (c_directive), and every directive's line end
// is a token.
int read_directive(Source& in, std::string* token, int* name_line, int* name_col) {
  bool classify = in.s.classify;
  if (classify) in.s.in_directive = true;
  int c = skip_space(in);
  if (!starts_name(c)) {
    give_back(in.s, c);
    if (!classify) return c_none;
    token->clear();
    return c_directive;
  }
  std::string word(1, static_cast<char>(c));
  read_name(in, &word);
  int kind = classify ? c_directive : c_none;
  if (word == "include") {
    c = skip_space(in);
    if (c == '<' || c == '"') {
      std::string name;
      if (read_header_name(in, c, &name, name_line, name_col)) {
        in.s.in_directive = true;
        token->swap(name);
        return c == '<' ? c_include_bracketed : c_include_quoted;
      }
    } else {
      give_back(in.s, c);
    }
  }
  if (classify) token->swap(word);
  return kind;
}

bool is_prefix(const std::string& name, int quote) {
  if (name == "L" || name == "u" || name == "U") return true;
  return quote == '"' && name == "u8";
}

// The 44 keywords, compared with their case, grouped by their first
// character.
const std::string_view* keyword_group(char first) {
  static constexpr std::string_view k_underscore[] = {
      "_Alignas",   "_Alignof",  "_Atomic",        "_Bool",         "_Complex", "_Generic",
      "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", {}};
  static constexpr std::string_view k_a[] = {"auto", {}};
  static constexpr std::string_view k_b[] = {"break", {}};
  static constexpr std::string_view k_c[] = {"case", "char", "const", "continue", {}};
  static constexpr std::string_view k_d[] = {"default", "do", "double", {}};
  static constexpr std::string_view k_e[] = {"else", "enum", "extern", {}};
  static constexpr std::string_view k_f[] = {"float", "for", {}};
  static constexpr std::string_view k_g[] = {"goto", {}};
  static constexpr std::string_view k_i[] = {"if", "inline", "int", {}};
  static constexpr std::string_view k_l[] = {"long", {}};
  static constexpr std::string_view k_r[] = {"register", "restrict", "return", {}};
  static constexpr std::string_view k_s[] = {"short",  "signed", "sizeof", "static",
                                              "struct", "switch", {}};
  static constexpr std::string_view k_t[] = {"typedef", {}};
  static constexpr std::string_view k_u[] = {"union", "unsigned", {}};
  static constexpr std::string_view k_v[] = {"void", "volatile", {}};
  static constexpr std::string_view k_w[] = {"while", {}};
  switch (first) {
    case '_':
      return k_underscore;
    case 'a':
      return k_a;
    case 'b':
      return k_b;
    case 'c':
      return k_c;
    case 'd':
      return k_d;
    case 'e':
      return k_e;
    case 'f':
      return k_f;
    case 'g':
      return k_g;
    case 'i':
      return k_i;
    case 'l':
      return k_l;
    case 'r':
      return k_r;
    case 's':
      return k_s;
    case 't':
      return k_t;
    case 'u':
      return k_u;
    case 'v':
      return k_v;
    case 'w':
      return k_w;
    default:
      return nullptr;
  }
}

// Between tokens: 0 a blank, which keeps the start of a line; 1 any other
// byte that begins no token; 2 a byte the tokenizer looks at.
struct Between {
  unsigned char kind[256];
};

constexpr Between make_between() {
  Between t{};
  for (int c = 0; c < 256; ++c) {
    bool looked_at = is_name_char(c) || c == '.' || c == '/' || c == '"' || c == '\'' || c == '#' ||
                     c == '\\' || c == '\n' || c == '\r' || c == 26;
    t.kind[c] = looked_at ? 2 : (c == ' ' || c == '\t' || c == '\f' || c == '\v') ? 0 : 1;
  }
  return t;
}

constexpr Between between = make_between();

// When roles are wanted: 0 a blank, 1 a punctuator that the roles need only
// as something between names (a run of them is one token), 2 any other byte.
constexpr Between make_between_classify() {
  Between t = make_between();
  for (const char* p = "(){};,=-"; *p; ++p) t.kind[static_cast<unsigned char>(*p)] = 2;
  return t;
}

constexpr Between between_classify = make_between_classify();

// Takes the bytes that begin no token, straight from what was read ahead;
// when roles are wanted, blanks and the punctuators between names, and
// true when one of those was taken.
bool skip_between(Source& in) {
  if (in.s.nback > 0 || in.s.pending >= 0) return false;
  const unsigned char* p = in.next;
  if (in.s.classify) {
    const unsigned char* other = nullptr;
    for (; p < in.end; ++p) {
      int kind = between_classify.kind[*p];
      if (kind == 2) break;
      if (kind == 1 && !other) other = p;
    }
    in.next = p;
    if (!other) return false;
    in.s.line_start = false;
    in.s.cline = in.s.line_no;
    in.s.ccol = in.column(other);
    return true;
  } else {
    for (; p < in.end; ++p) {
      int kind = between.kind[*p];
      if (kind == 2) break;
      if (kind == 1) in.s.line_start = false;
    }
  }
  in.next = p;
  return false;
}

// With roles wanted, a punctuator or a string literal goes to the file's
// references at once (what stood between it and the token before with
// it), and the reading goes on: the roles alone need them.
void hand_on(CScan& s, TokKind kind, char c, int line) {
  RoleToken t;
  t.kind = kind;
  t.punct = c;
  t.line = line;
  t.col = s.ccol;
  t.after_other = s.other_seen;
  s.other_seen = false;
  s.token_line = 0;  // nothing is begun any more
  s.refs->token(std::move(t));
}

// The punctuators that the roles read one by one; the others, numbers and
// character constants only stand between tokens (CScan::other_seen).
bool is_significant(int c) {
  return c == '(' || c == ')' || c == '{' || c == '}' || c == ';' || c == ',' || c == '=';
}

int next_token(Source& in, std::string& token, int* eof, int* first_line, int* first_col) {
  CScan& s = in.s;
  *eof = 0;
  for (;;) {
    if (skip_between(in)) s.other_seen = true;
    int c = next(in);
    if (c < 0) {
      *eof = 1;
      if (s.in_directive) {
        s.in_directive = false;
        return c_directive_end;
      }
      return c_none;
    }
    if (c == '\n') {
      s.line_start = true;
      if (s.in_directive) {
        s.in_directive = false;
        return c_directive_end;
      }
      continue;
    }
    if (is_blank(c)) continue;
    int line = s.cline, col = s.ccol;
    if (c == '/') {
      int d = next(in);
      if (d == '*') {
        skip_block_comment(in);
        continue;
      }
      if (d == '/') {
        skip_line_comment(in);
        continue;
      }
      give_back(in.s, d);
      s.line_start = false;
      s.other_seen = true;
      continue;
    }
    bool at_line_start = s.line_start;
    s.line_start = false;
    s.token_line = line;  // a token read on across a line end keeps its line
    if (c == '"' || c == '\'') {
      skip_literal(in, c);
      if (s.classify && c == '"') hand_on(s, tk_string, 0, line);
      else s.other_seen = true;
    } else if (c == '#' && at_line_start) {
      int name_line = line, name_col = col;
      int kind = read_directive(in, &token, &name_line, &name_col);
      if (kind != c_none) {
        *first_line = name_line;  // where the name stands, most often the line of the #
        *first_col = name_col;
        return kind;
      }
    } else if (is_digit(c)) {
      skip_number(in);
      s.other_seen = true;
    } else if (c == '.') {
      int d = next(in);
      if (is_digit(d)) {
        skip_number(in);
        s.other_seen = true;
      } else {
        give_back(in.s, d);
        if (s.classify) hand_on(s, tk_punct, '.', line);
      }
    } else {
      std::string& name = s.name;
      name.clear();
      if (starts_name(c)) {
        name += static_cast<char>(c);
      } else if (c != '\\' || !read_ucn(in, &name)) {
        if (!s.classify) continue;
        if (c == '-') {
          int d = next(in);
          if (d == '>') {
            hand_on(s, tk_punct, 'a', line);
            continue;
          }
          give_back(in.s, d);
        }
        if (is_significant(c)) hand_on(s, tk_punct, static_cast<char>(c), line);
        else s.other_seen = true;
        continue;
      }
      read_name(in, &name);
      if (name.size() <= 2) {  // L, u, U or u8 may be the prefix of a literal
        int d = next(in);
        if ((d == '"' || d == '\'') && is_prefix(name, d)) {
          skip_literal(in, d);
          if (s.classify && d == '"') hand_on(s, tk_string, 0, line);
          else s.other_seen = true;
          continue;
        }
        give_back(in.s, d);
      }
      token.swap(name);  // the name read is the token, whole
      *first_line = line;
      *first_col = col;
      return c_name;
    }
  }
}

}  // namespace

int get_token_c(RunState& st, TextFile& f, CScan& s, std::string& token, int* eof,
                int* first_line, int* first_col) {
  Source in(st, f, s);
  ListingReader listing(st, in);
  int kind = next_token(in, token, eof, first_line, first_col);
  in.finish();
  s.token_line = 0;
  return kind;
}

bool is_keyword_c(const std::string& name) {
  if (name.size() < 2 || name.size() > 14) return false;
  const std::string_view* group = keyword_group(name[0]);
  if (!group) return false;
  for (; !group->empty(); ++group)
    if (name == *group) return true;
  return false;
}

int check_for_resword_c(const RunState& st, const std::string& c_token) {
  return st.do_res_wds || !is_keyword_c(c_token);
}

}  // namespace branok
