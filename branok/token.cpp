// The tokenizer: cuts identifiers, "#include" and "#qpath..." out of the
// character stream, and the filter that leaves out the reserved words.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// The reserved words, each in the place of a table that its length, its
// first and its last letter choose; the letters upper case, in the bytes of
// a 64-bit word from the lowest on.
constexpr const char* reswords[] = {
    "AUTO",   "BREAK",  "CASE",     "CHAR",     "CONST",  "CONTINUE", "DEFAULT",
    "DO",     "DOUBLE", "ELSE",     "ENTRY",    "ENUM",   "EXTERN",   "FLOAT",
    "FOR",    "GOTO",   "IF",       "INT",      "LONG",   "REGISTER", "RETURN",
    "SHORT",  "SIGNED", "SIZEOF",   "STATIC",   "STRUCT", "SWITCH",   "TYPEDEF",
    "UNION",  "UNSIGNED", "VOID",   "VOLATILE", "WHILE"};

constexpr size_t resword_places = 128;

constexpr size_t c_strlen(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

constexpr size_t resword_place(size_t len, unsigned char first, unsigned char last) {
  return (len * 2 + first * 5 + last * 3) % resword_places;
}

constexpr std::uint64_t word_of(const char* s, size_t len) {
  std::uint64_t w = 0;
  for (size_t i = 0; i < len; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return w;
}

struct ResWordTable {
  std::uint64_t word[resword_places];
  bool clash;  // two words in one place
};

constexpr ResWordTable make_resword_table() {
  ResWordTable t{};
  for (const char* w : reswords) {
    size_t len = c_strlen(w);
    size_t at = resword_place(len, static_cast<unsigned char>(w[0]),
                              static_cast<unsigned char>(w[len - 1]));
    if (t.word[at] != 0) t.clash = true;
    t.word[at] = word_of(w, len);
  }
  return t;
}

constexpr ResWordTable resword_table = make_resword_table();
static_assert(!resword_table.clash, "each reserved word has a place of its own");

// What the scan between tokens does with a byte: 0 passes over it, 1 it
// begins a token, 2 the scanning state machine must look at it, 3 it is a
// line end, passed over once it is listed and counted. And within a token:
// 0 the token goes on, 1 the byte ends it, 2 and 3 as between tokens.
struct TokenKinds {
  unsigned char between[256];
  unsigned char within[256];
};

constexpr TokenKinds make_token_kinds() {
  TokenKinds t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char special = c == '\n' ? 3 : needs_state_machine(c) ? 2 : 0;
    t.between[c] = special ? special : starts_token(c) ? 1 : 0;
    t.within[c] = special ? special : continues_token(c, 0) ? 0 : 1;
  }
  return t;
}

constexpr TokenKinds token_kinds = make_token_kinds();

}  // namespace

// Whether the len characters at text, with zero bytes after them to eight,
// are a reserved word in any case: a lower-case letter differs from its
// upper case in the bit 0x20 alone, and no byte but a letter takes the
// place of one when that bit is cleared.
bool is_resword(const char* text, size_t len) {
  if (len < 2 || len > 8) return false;
  // The word as word_of makes it, on any machine (one load where bytes run so).
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  std::uint64_t w = std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
                    std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 |
                    std::uint64_t{b[5]} << 40 | std::uint64_t{b[6]} << 48 |
                    std::uint64_t{b[7]} << 56;
  w &= 0xDFDFDFDFDFDFDFDFull;
  unsigned char first = static_cast<unsigned char>(w);
  unsigned char last = static_cast<unsigned char>(w >> (8 * (len - 1)));
  return resword_table.word[resword_place(len, first, last)] == w;
}

// Most tokens stand whole in the read-ahead, begun and ended by bytes that
// need no state: they are copied 32 bytes at a time. Any other is read as
// get_token reads it.
int CharReader::next_token(int* eof, Token* t) {
  *eof = 0;
  for (;;) {
    const unsigned char* start = nullptr;  // the token's first byte in the read-ahead
    int c;
    for (;;) {
      if (file_.held < 0) {
        const unsigned char* p = find_marked(next_, end_, token_kinds.between);
        next_ = p;
        if (p < end_) {
          int kind = token_kinds.between[*p];
          if (kind == 1) {
            c = *p;
            start = p;
            next_ = p + 1;
            break;
          }
          if (kind == 3) {
            next_ = p + 1;
            line_end();
            continue;
          }
          ScanState s;
          if (skip_plain_special(&s)) continue;
          c = next_from(eof, s);
        } else {
          c = next(eof);
        }
      } else {
        c = next(eof);
      }
      if (*eof) {
        std::memset(t->text, 0, sizeof t->text);
        t->len = 0;
        return 0;
      }
      if (starts_token(c)) break;
    }
    t->line = st_.linum;
    const unsigned char* q = start ? find_marked(next_, end_, token_kinds.within) : nullptr;
    int ender = q && q < end_ ? token_kinds.within[*q] : 2;
    if (ender == 1 || ender == 3) {
      size_t stored = std::min(static_cast<size_t>(q - start), static_cast<size_t>(token_max));
      std::memcpy(t->text, start, 32);
      std::memset(t->text + stored, 0, 32);
      t->len = stored;
      next_ = q + 1;
      if (ender == 3) line_end();
    } else {
      std::memset(t->text, 0, 32);
      t->text[0] = static_cast<char>(c);
      t->len = 1;
      if (start) {  // the part in the read-ahead, then the rest as get_token reads it
        size_t n = std::min(static_cast<size_t>(q - next_), static_cast<size_t>(token_max - 1));
        std::memcpy(t->text + 1, next_, n);
        t->len += n;
        next_ = q;
      }
      next_stop(eof, name_end, t);  // the character after it is dropped
    }
    if (c == '0') continue;  // a number such as 0x1F or 077L
    if (c == '#' && !(t->len == 8 && std::memcmp(t->text, "#include", 8) == 0) &&
        !(t->len >= 6 && std::memcmp(t->text, "#qpath", 6) == 0))
      continue;
    return 1;
  }
}

// Returns 1 with a token of at most 31 characters (first_line: the line its
// first character stands on), or 0 when the file ends before a token starts.
int get_token(RunState& st, TextFile& gfile, std::string& g_token, int* g_toklen,
              int* g_eoflg, int x_chr, int* first_line) {
  CharStops other_end;  // made only for a character other than these two
  const CharStops* end = &name_end;
  if (x_chr == '.') end = &path_end;
  else if (x_chr != 0) end = &(other_end = token_end(x_chr));
  CharReader reader(st, gfile);
  Token t;
  int found = 0;
  for (;;) {
    int c = reader.next_stop(g_eoflg, token_start, nullptr);
    t.len = 0;
    if (*g_eoflg) break;
    *first_line = st.linum;
    t.text[0] = static_cast<char>(c);
    t.len = 1;
    reader.next_stop(g_eoflg, *end, &t);  // the character after it is dropped
    if (c == '0') continue;  // a number such as 0x1F or 077L
    std::string_view word(t.text, t.len);
    if (c == '#' && word != "#include" && word.compare(0, 6, "#qpath") != 0) continue;
    found = 1;
    break;
  }
  reader.finish();
  g_token.assign(t.text, t.len);
  *g_toklen = static_cast<int>(t.len);
  return found;
}

int check_for_resword(const RunState& st, const std::string& c_token) {
  if (st.do_res_wds) return 1;
  if (c_token.size() < 2 || c_token.size() > 8) return 1;  // the lengths of the reserved words
  char word[8] = {};
  size_t len = strnlen(c_token.c_str(), c_token.size());  // as a C string
  std::memcpy(word, c_token.data(), len);
  return is_resword(word, len) ? 0 : 1;
}

}  // namespace branok
