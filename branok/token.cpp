// The tokenizer: cuts identifiers, "#include" and "#qpath..." out of the
// character stream, and the filter that leaves out the reserved words.
#include "reader.h"

namespace branok {

namespace {

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr bool starts_token(int c) { return is_letter(c) || c == '_' || c == '0' || c == '#'; }

constexpr bool continues_token(int c, int x_chr) {
  return is_letter(c) || is_digit(c) || c == '_' || (x_chr != 0 && c == x_chr);
}

constexpr CharStops token_start = make_char_stops([](int c) { return starts_token(c); });
constexpr CharStops name_end = make_char_stops([](int c) { return !continues_token(c, 0); });
constexpr CharStops path_end = make_char_stops([](int c) { return !continues_token(c, '.'); });

// The characters that end a token whose characters may also be x_chr.
CharStops token_end(int x_chr) {
  return make_char_stops([x_chr](int c) { return !continues_token(c, x_chr); });
}

// The reserved words, grouped by their first letter.
const char* const* resword_group(char first) {
  static const char* const a[] = {"AUTO", nullptr};
  static const char* const b[] = {"BREAK", nullptr};
  static const char* const c[] = {"CASE", "CHAR", "CONST", "CONTINUE", nullptr};
  static const char* const d[] = {"DEFAULT", "DO", "DOUBLE", nullptr};
  static const char* const e[] = {"ELSE", "ENTRY", "ENUM", "EXTERN", nullptr};
  static const char* const f[] = {"FLOAT", "FOR", nullptr};
  static const char* const g[] = {"GOTO", nullptr};
  static const char* const i[] = {"IF", "INT", nullptr};
  static const char* const l[] = {"LONG", nullptr};
  static const char* const r[] = {"REGISTER", "RETURN", nullptr};
  static const char* const s[] = {"SHORT", "SIGNED", "SIZEOF", "STATIC", "STRUCT", "SWITCH", nullptr};
  static const char* const t[] = {"TYPEDEF", nullptr};
  static const char* const u[] = {"UNION", "UNSIGNED", nullptr};
  static const char* const v[] = {"VOID", "VOLATILE", nullptr};
  static const char* const w[] = {"WHILE", nullptr};
  switch (first) {
    case 'A': return a;
    case 'B': return b;
    case 'C': return c;
    case 'D': return d;
    case 'E': return e;
    case 'F': return f;
    case 'G': return g;
    case 'I': return i;
    case 'L': return l;
    case 'R': return r;
    case 'S': return s;
    case 'T': return t;
    case 'U': return u;
    case 'V': return v;
    case 'W': return w;
    default: return nullptr;
  }
}

}  // namespace

// Returns 1 with a token of at most 31 characters (first_line: the line its
// first character stands on), or 0 when the file ends before a token starts.
int get_token(RunState& st, TextFile& gfile, std::string& g_token, int* g_toklen,
              int* g_eoflg, int x_chr, int* first_line) {
  CharStops other_end;  // made only for a character other than these two
  const CharStops* end = &name_end;
  if (x_chr == '.') end = &path_end;
  else if (x_chr != 0) end = &(other_end = token_end(x_chr));
  CharReader reader(st, gfile);
  for (;;) {
    g_token.clear();
    *g_toklen = 0;
    int c = reader.next_stop(g_eoflg, token_start, nullptr, 0);
    if (*g_eoflg) {
      reader.finish();
      return 0;
    }
    *first_line = st.linum;
    int first = c;
    g_token += static_cast<char>(c);
    reader.next_stop(g_eoflg, *end, &g_token, token_max);  // the character after it is dropped
    *g_toklen = static_cast<int>(g_token.size());
    if (first == '0') continue;  // a number such as 0x1F or 077L
    if (first == '#' && g_token != "#include" && g_token.compare(0, 6, "#qpath") != 0) continue;
    reader.finish();
    return 1;
  }
}

int check_for_resword(const RunState& st, const std::string& c_token) {
  if (st.do_res_wds) return 1;
  if (c_token.size() < 2 || c_token.size() > 8) return 1;  // the lengths of the reserved words
  char u_token[token_max + 1];
  size_t n = 0;
  for (; n < c_token.size() && n < static_cast<size_t>(token_max); ++n) {
    char ch = c_token[n];
    u_token[n] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  u_token[n] = '\0';
  const char* const* group = resword_group(u_token[0]);
  if (!group) return 1;
  for (; *group; ++group) {
    const char* a = u_token;
    const char* b = *group;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return 0;
  }
  return 1;
}

}  // namespace branok
