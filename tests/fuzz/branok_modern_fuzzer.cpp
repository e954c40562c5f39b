// Fuzzes the tokenizer of today's C (-c), the roles of names, the growing
// name table and the reference export with the fuzzer's bytes as the source
// file T.C, listed into a list file with its export.  The first byte picks
// the flags: bit 0 -r, bit 1 -i (with a header A.H beside, and a header B.H
// that includes A.H), bit 2 a narrow page (-w from bits 4 to 6), bit 3 -s,
// bit 7 the export to standard output (-x -, which -s then gives way to).
// Every run ends with status 0 (-c never overflows and a nested file that is
// missing never ends the run); without -i the listing's rows are the source
// byte for byte, a line end ending each but the last, no row wider than the
// margin and none begun inside a UTF-8 character; every export line names
// the byte where its name stands (read across splices) and its whole line;
// the export's lines of T.C are exactly the names (and with -i the include
// names) that a reader of its own here finds in T.C, in order (keywords
// only with -r), a
// keyword's role is keyword, a macro's is only in #define and #undef lines
// and a def or decl never in a directive; a def stands outside every brace
// and has no scope, a scope names a def met before, and (where no #if arms
// make the nesting a matter of rules) a name with a scope stands inside a
// brace; the table holds the export's names, each with the export's line
// numbers by file (T.C first); and a header is listed at most once.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"

namespace {

const std::string a_h = "int a_h;\n";
const std::string b_h = "#include \"A.H\"\nint b_h;\n";

const char* const keywords[] = {
    "auto",     "break",    "case",     "char",       "const",    "continue",  "default",
    "do",       "double",   "else",     "enum",       "extern",   "float",     "for",
    "goto",     "if",       "inline",   "int",        "long",     "register",  "restrict",
    "return",   "short",    "signed",   "sizeof",     "static",   "struct",    "switch",
    "typedef",  "union",    "unsigned", "void",       "volatile", "while",     "_Alignas",
    "_Alignof", "_Atomic",  "_Bool",    "_Complex",   "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local",
};

// (a hash set: comparing with each keyword in turn would call the fuzzer's
// hook on every unequal comparison)
bool is_keyword(const std::string& name) {
  static const std::unordered_set<std::string_view> set(std::begin(keywords), std::end(keywords));
  return set.count(name) != 0;
}

const char* const roles[] = {"macro", "include", "member", "tag", "def",
                             "decl",  "call",    "keyword", "use"};

// The physical lines of a text, a line end ending each.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

size_t columns(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool is_table_heading(const std::string& row) {
  return fuzz::text_at(row, row.empty() || row[0] != '\f' ? 0 : 1, "BRANOK ...     ");
}

// The rows of the listing pages (up to the table's first page) without
// their prefixes, joined by the line ends of numbered rows.
std::string listed_rows(const std::string& lst, int maxcol) {
  std::string text;
  bool first = true;
  std::vector<std::string> rows = lines_of(lst);
  for (size_t k = 0; k < rows.size(); ++k) {
    std::string row = rows[k];
    if (!row.empty() && row[0] == '\f') row.erase(0, 1);
    if (is_table_heading(row)) break;  // the table
    if (fuzz::text_at(row, 0, "BRANOK ...   ")) {
      if (k + 1 < rows.size() && !rows[k + 1].empty()) fuzz::fail("no empty line under a heading", lst);
      ++k;
      continue;
    }
    if (row.empty()) continue;  // the empty line before a page break
    size_t p = 0;
    bool numbered = row[0] >= '0' && row[0] <= '9';
    if (numbered) {
      while (p < row.size() && row[p] >= '0' && row[p] <= '9') ++p;
      while (p < row.size() && row[p] == ' ') ++p;
      while (p < row.size() && row[p] >= '0' && row[p] <= '9') ++p;
      if (!fuzz::text_at(row, p, ": ")) fuzz::fail("a row without its prefix: " + row, lst);
      p += 2;
    } else {
      if (!fuzz::text_at(row, 0, "           ")) fuzz::fail("a row that is none: " + row, lst);
      p = 11;
      if (p < row.size() && (static_cast<unsigned char>(row[p]) & 0xC0) == 0x80)
        fuzz::fail("a UTF-8 character split across rows", lst);
    }
    std::string content = row.substr(p);
    if (columns(content) > static_cast<size_t>(maxcol - 10)) fuzz::fail("a row past the margin", lst);
    bool continued = k + 1 < rows.size() && fuzz::text_at(rows[k + 1], 0, "           ");
    if (continued && columns(content) != static_cast<size_t>(maxcol - 10))
      fuzz::fail("a row wrapped before the margin", lst);
    if (numbered && !first) text += '\n';
    first = false;
    text += content;
  }
  return text;
}

// The name that stands at line, col of a file's text, read across splices,
// as long as want.
std::string name_at(const std::vector<std::string>& lines, int line, int col, size_t want) {
  std::string got;
  size_t l = static_cast<size_t>(line - 1), c = static_cast<size_t>(col - 1);
  while (got.size() < want && l < lines.size()) {
    const std::string& s = lines[l];
    if (c < s.size() && s[c] == '\\' && c + 1 == s.size() && l + 1 < lines.size()) {
      ++l;
      c = 0;
      continue;
    }
    if (c >= s.size()) break;
    got += s[c++];
  }
  return got;
}

std::string decode(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// One line of the export, its name decoded.
struct Record {
  std::string path;
  int line = 0, col = 0;
  std::string name, role, scope;
};

// A path of the export as the file it names in the working directory
// /fuzz: an include name may spell it with "./", doubled slashes or "..".
std::string file_of(const std::string& path) {
  std::vector<std::string> parts;
  if (path.empty() || path[0] != '/') parts.push_back("fuzz");
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return parts.size() == 2 && parts[0] == "fuzz" ? parts[1] : path;
}

// Every export line names its name's place and its whole line.
std::vector<Record> check_export(const std::string& refs, bool res_words,
                                 const std::map<std::string, std::string>& texts) {
  std::vector<Record> records;
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& t : texts) lines[t.first] = lines_of(t.second);
  if (!refs.empty() && refs.back() != '\n') fuzz::fail("an export without its last line end", refs);
  for (const std::string& s : lines_of(refs)) {
    if (s.empty()) continue;
    size_t c1 = s.find(':'), c2 = s.find(':', c1 + 1), c3 = s.find(':', c2 + 1);
    if (c3 == std::string::npos || c3 + 1 >= s.size() || s[c3 + 1] != ' ')
      fuzz::fail("an export line of another form: " + s, refs);
    Record r;
    r.path = s.substr(0, c1);
    r.line = std::stoi(s.substr(c1 + 1, c2 - c1 - 1));
    r.col = std::stoi(s.substr(c2 + 1, c3 - c2 - 1));
    std::string rest = s.substr(c3 + 2);
    size_t b1 = rest.find(' '), b2 = rest.find(' ', b1 + 1), b3 = rest.find(' ', b2 + 1);
    if (b3 == std::string::npos) fuzz::fail("an export line without its fields: " + s, refs);
    std::string name = rest.substr(0, b1);
    r.role = rest.substr(b1 + 1, b2 - b1 - 1);
    r.scope = rest.substr(b2 + 1, b3 - b2 - 1);
    std::string text = rest.substr(b3 + 1);
    auto file = lines.find(file_of(r.path));
    if (file == lines.end()) fuzz::fail("an export line of an unknown file: " + s, refs);
    if (r.line < 1 || static_cast<size_t>(r.line) > file->second.size() || r.col < 1)
      fuzz::fail("an export line past its file: " + s, refs);
    if (text != file->second[static_cast<size_t>(r.line - 1)])
      fuzz::fail("an export line whose text is not its line: " + s, refs);
    static const std::unordered_set<std::string_view> known_roles(std::begin(roles), std::end(roles));
    bool known_role = known_roles.count(r.role) != 0;
    if (!known_role) fuzz::fail("an unknown role: " + s, refs);
    r.name = r.role == "include" ? decode(name) : name;
    if (name_at(file->second, r.line, r.col, r.name.size()) != r.name)
      fuzz::fail("an export line that does not point at its name: " + s, refs);
    if (!res_words && r.role != "include" && is_keyword(name)) fuzz::fail("the keyword " + name + " exported", refs);
    records.push_back(std::move(r));
  }
  return records;
}

// -------------------------------------------------------- a reader of T.C

// A name or include name of T.C as this reader finds it.
struct Found {
  int line = 0, col = 0;
  std::string name;
  bool include = false;
  bool directive = false;   // on a directive's line
  bool define_line = false;  // on a #define or #undef line
  bool macro_slot = false;  // right after #define or #undef and its blanks
  int depth = 0;            // braces open around it (not those of extern "...")
};

bool name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
}
bool name_start(unsigned char c) { return name_char(c) && !(c >= '0' && c <= '9'); }
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }
bool hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C source read as today's C reads it: splices first taken away, then
// comments, literals and numbers passed over, directives told by a # that
// begins a line.  Each name gets the place of its first byte in the text.
class Reader {
 public:
  // Without -i an include directive's name is no name of the table.
  Reader(const std::string& text, bool includes) : includes_(includes) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      u_ += text[i];
      at_.push_back(i);
    }
    line_starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') line_starts_.push_back(i + 1);
  }

  std::vector<Found> read() {
    while (i_ < u_.size()) step();
    return found_;
  }
  bool conditionals() const { return conditionals_; }

 private:
  unsigned char at(size_t k) const { return k < u_.size() ? static_cast<unsigned char>(u_[k]) : 0; }
  bool more(size_t k) const { return k < u_.size(); }

  void place(size_t k, Found* f) const {
    size_t off = at_[k];
    size_t line = 0, lo = 0, hi = line_starts_.size();
    while (lo < hi) {  // the last line start at or before off
      size_t mid = (lo + hi) / 2;
      if (line_starts_[mid] <= off) {
        line = mid;
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    f->line = static_cast<int>(line) + 1;
    f->col = static_cast<int>(off - line_starts_[line]) + 1;
  }

  // A universal character name at k: its length, or 0.
  size_t ucn(size_t k) const {
    if (at(k) != '\\') return 0;
    size_t digits = at(k + 1) == 'u' ? 4 : at(k + 1) == 'U' ? 8 : 0;
    if (!digits) return 0;
    for (size_t d = 0; d < digits; ++d)
      if (!more(k + 2 + d) || !hex_digit(at(k + 2 + d))) return 0;
    return 2 + digits;
  }

  size_t name_end(size_t k) const {
    for (;;) {
      if (more(k) && name_char(at(k))) ++k;
      else if (size_t n = ucn(k)) k += n;
      else return k;
    }
  }

  // Past a block comment opened at k; past the end when it is never closed.
  size_t block_comment_end(size_t k) const {
    size_t p = k + 2;
    while (more(p + 1) && !(u_[p] == '*' && u_[p + 1] == '/')) ++p;
    return more(p + 1) ? p + 2 : u_.size();
  }
  size_t line_comment_end(size_t k) const {
    while (more(k) && u_[k] != '\n') ++k;
    return k;
  }

  // Past a literal opened by the quote at k; a line end ends it unclosed
  // (and is read next).
  size_t literal_end(size_t k) const {
    char q = u_[k];
    size_t p = k + 1;
    while (more(p)) {
      char c = u_[p];
      if (c == q) return p + 1;
      if (c == '\n') return p;
      if (c == '\\') {
        if (!more(p + 1)) return p + 1;
        if (u_[p + 1] == '\n') return p + 1;
        p += 2;
        continue;
      }
      ++p;
    }
    return p;
  }

  size_t number_end(size_t k) const {
    size_t p = k + 1;
    for (;;) {
      unsigned char c = at(p);
      if (!more(p)) return p;
      if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (at(p + 1) == '+' || at(p + 1) == '-') && more(p + 1)) {
        p += 2;
      } else if (name_char(c) || c == '.') {
        ++p;
      } else if (size_t n = ucn(p)) {
        p += n;
      } else {
        return p;
      }
    }
  }

  // Blanks and comments from k, the line end not included.
  size_t space_end(size_t k) const {
    for (;;) {
      if (more(k) && blank(at(k))) {
        ++k;
      } else if (at(k) == '/' && at(k + 1) == '*' && more(k + 1)) {
        k = block_comment_end(k);
      } else if (at(k) == '/' && at(k + 1) == '/' && more(k + 1)) {
        k = line_comment_end(k);
      } else {
        return k;
      }
    }
  }

  void token() {  // something the roles read came: the marks of the bytes before it go
    other_ = false;
    macro_slot_ = false;
  }

  void add_name(size_t k, const std::string& name, bool include) {
    Found f;
    place(k, &f);
    f.name = name;
    f.include = include;
    f.directive = in_directive_;
    f.define_line = in_directive_ && define_line_;
    f.macro_slot = in_directive_ && macro_slot_ && !other_;
    f.depth = depth_;
    found_.push_back(f);
  }

  void directive() {
    in_directive_ = true;
    define_line_ = false;
    size_t p = space_end(i_ + 1);
    if (!more(p) || !name_start(at(p))) {
      i_ = p;
      token();
      return;
    }
    size_t end = name_end(p);
    std::string word = u_.substr(p, end - p);
    i_ = end;
    token();
    if (word == "if" || word == "ifdef" || word == "ifndef" || word == "elif" || word == "else" ||
        word == "endif")
      conditionals_ = true;
    if (word == "define" || word == "undef") {
      define_line_ = true;
      macro_slot_ = true;
    }
    if (word != "include") return;
    p = space_end(i_);
    if (at(p) != '<' && at(p) != '"') return;
    char closing = at(p) == '<' ? '>' : '"';
    size_t q = p + 1;
    while (more(q) && u_[q] != closing && u_[q] != '\n') ++q;
    if (!more(q) || u_[q] == '\n') {  // the line ends first: the rest of it is passed over
      i_ = q;
      return;
    }
    std::string name = u_.substr(p + 1, q - p - 1);  // a NUL too is part of it
    if (includes_ && !name.empty()) add_name(p + 1, name, true);  // an empty name is none
    i_ = q + 1;
    token();
  }

  void punct(char c) {
    if (!in_directive_) {
      if (c == '{') {
        bool extern_block = ext_ == 2 && !other_;
        braces_.push_back(extern_block ? 'x' : 'b');
        if (!extern_block) ++depth_;
      } else if (c == '}' && !braces_.empty()) {
        if (braces_.back() != 'x') --depth_;
        braces_.pop_back();
      }
      ext_ = 0;
    }
    token();
  }

  void step() {
    unsigned char c = at(i_);
    if (c == '\n') {
      line_start_ = true;
      if (in_directive_) {
        in_directive_ = false;
        token();
      }
      ++i_;
      return;
    }
    if (blank(c)) {
      ++i_;
      return;
    }
    if (c == '/' && at(i_ + 1) == '*' && more(i_ + 1)) {
      i_ = block_comment_end(i_);
      return;
    }
    if (c == '/' && at(i_ + 1) == '/' && more(i_ + 1)) {
      i_ = line_comment_end(i_);
      return;
    }
    bool at_line_start = line_start_;
    line_start_ = false;
    if (c == '"' || c == '\'') {
      string_or_constant(i_);
      return;
    }
    if (c == '#' && at_line_start) {
      directive();
      return;
    }
    if ((c >= '0' && c <= '9') || (c == '.' && at(i_ + 1) >= '0' && at(i_ + 1) <= '9' && more(i_ + 1))) {
      i_ = number_end(i_);
      other_ = true;
      return;
    }
    if (c == '.') {
      ++i_;
      punct('.');
      return;
    }
    if (name_start(c) || ucn(i_)) {
      size_t end = name_end(i_);
      std::string name = u_.substr(i_, end - i_);
      unsigned char q = at(end);
      if (more(end) && (q == '"' || q == '\'') &&
          (name == "L" || name == "u" || name == "U" || (name == "u8" && q == '"'))) {
        string_or_constant(end);
        return;
      }
      add_name(i_, name, false);
      i_ = end;
      if (!in_directive_) ext_ = name == "extern" ? 1 : 0;
      token();
      return;
    }
    if (c == '-' && at(i_ + 1) == '>' && more(i_ + 1)) {
      i_ += 2;
      punct('a');
      return;
    }
    ++i_;
    if (c == '(' || c == ')' || c == '{' || c == '}' || c == ';' || c == ',' || c == '=') {
      punct(static_cast<char>(c));
      return;
    }
    other_ = true;
  }

  // A literal whose quote is at k (after its prefix, if any).
  void string_or_constant(size_t k) {
    bool string = u_[k] == '"';
    i_ = literal_end(k);
    if (!string) {
      other_ = true;
      return;
    }
    if (!in_directive_) ext_ = ext_ == 1 && !other_ ? 2 : 0;
    token();
  }

  bool includes_;
  std::string u_;           // the text, its splices taken away
  std::vector<size_t> at_;  // where each byte of u_ stands in the text
  std::vector<size_t> line_starts_;
  size_t i_ = 0;
  bool line_start_ = true;
  bool in_directive_ = false, define_line_ = false, macro_slot_ = false;
  bool other_ = false;  // bytes that no rule reads since the last token
  int ext_ = 0;         // 1 after extern, 2 after extern "..."
  int depth_ = 0;
  std::vector<char> braces_;
  bool conditionals_ = false;
  std::vector<Found> found_;
};

std::string place_of(const Record& r) {
  return r.path + ":" + std::to_string(r.line) + ":" + std::to_string(r.col) + ": " + r.name + " " + r.role +
         " " + r.scope;
}

// The export's lines of T.C are the names this reader finds there; their
// roles and scopes agree with where the names stand.
void check_names(const std::vector<Record>& records, const std::string& text, bool res_words,
                 bool includes, const std::string& refs) {
  Reader reader(text, includes);
  std::vector<Found> found = reader.read();
  std::vector<const Found*> wanted;
  for (const Found& f : found)
    if (f.include || res_words || !is_keyword(f.name)) wanted.push_back(&f);
  size_t k = 0;
  std::set<std::string> defined;
  for (const Record& r : records) {
    if (r.role == "def") {
      if (r.scope != "-") fuzz::fail("a def with a scope: " + place_of(r), refs);
    } else if (r.scope != "-" && !defined.count(r.scope)) {
      fuzz::fail("a scope that names no def met before: " + place_of(r), refs);
    }
    if (r.role == "def") defined.insert(r.name);
    if (r.path != "T.C") continue;
    if (k >= wanted.size()) fuzz::fail("an export line of a name the source does not hold: " + place_of(r), refs);
    const Found& f = *wanted[k++];
    if (f.line != r.line || f.col != r.col || f.name != r.name)
      fuzz::fail("an export line where the source holds " + f.name + " at " + std::to_string(f.line) + ":" +
                     std::to_string(f.col) + ": " + place_of(r),
                 refs);
    if (f.include != (r.role == "include")) fuzz::fail("an include name told wrong: " + place_of(r), refs);
    bool keyword = !f.include && is_keyword(f.name);
    if ((r.role == "keyword") != (keyword && !(r.role == "macro")))
      fuzz::fail("a keyword's role: " + place_of(r), refs);
    if (r.role == "macro" && !f.define_line) fuzz::fail("a macro outside #define and #undef: " + place_of(r), refs);
    if (f.macro_slot && r.role != "macro") fuzz::fail("the name that #define names is no macro: " + place_of(r), refs);
    if ((r.role == "def" || r.role == "decl") && f.directive)
      fuzz::fail("a def or decl in a directive: " + place_of(r), refs);
    if (reader.conditionals()) continue;
    if (r.role == "def" && f.depth != 0) fuzz::fail("a def inside braces: " + place_of(r), refs);
    if (r.scope != "-" && f.depth == 0) fuzz::fail("a scope outside every brace: " + place_of(r), refs);
  }
  if (k != wanted.size())
    fuzz::fail("the name " + wanted[k]->name + " at " + std::to_string(wanted[k]->line) + ":" +
                   std::to_string(wanted[k]->col) + " is not exported",
               refs);
}

// ---------------------------------------------------------- the table

// The table's entries: each name with its files (as the headings show
// them) and their line numbers, read from the list file; a name that fits
// the name field of field columns stands before its first file.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<int>>>>> read_table(
    const std::string& lst, size_t field) {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<int>>>>> table;
  // The table's rows without its page breaks, which may fall inside an entry.
  std::vector<std::string> all = lines_of(lst), rows;
  size_t from = 0;
  while (from < all.size() && !is_table_heading(all[from])) ++from;
  for (; from < all.size() && !fuzz::text_at(all[from], 0, "Allowable Symbols"); ++from)
    if (!all[from].empty() && all[from] != "\f" && !is_table_heading(all[from])) rows.push_back(all[from]);
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string& row = rows[k];
    if (row[0] != ' ') {  // a name, wrapped over rows of its own or before its first file
      std::string name;
      if (row.find(' ') != std::string::npos) {  // the name and blanks fill the field, then ": "
        size_t p = 0, cols = 0;
        while (p < row.size() && (cols < field || (static_cast<unsigned char>(row[p]) & 0xC0) == 0x80))
          cols += (static_cast<unsigned char>(row[p++]) & 0xC0) != 0x80;
        name = row.substr(0, p);
        name.erase(name.find_last_not_of(' ') + 1);
        if (!fuzz::text_at(row, p, ": ")) fuzz::fail("a table row of another form: " + row, lst);
        table.push_back({name, {{row.substr(p + 2), {}}}});
        continue;
      }
      name = row;
      while (k + 1 < rows.size() && rows[k + 1][0] != ' ') name += rows[++k];
      table.push_back({name, {}});
      continue;
    }
    if (table.empty()) fuzz::fail("a table row before its name: " + row, lst);
    size_t p = row.find_first_not_of(' ');
    if (p == std::string::npos) fuzz::fail("a blank table row", lst);
    if (row[p] >= '0' && row[p] <= '9') {
      if (table.back().second.empty()) fuzz::fail("line numbers before their file: " + row, lst);
      std::vector<int>& numbers = table.back().second.back().second;
      while (p < row.size()) {
        size_t end = row.find(' ', p);
        if (end == std::string::npos) end = row.size();
        std::string digits = row.substr(p, end - p);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
          fuzz::fail("a table row of another form: " + row, lst);
        numbers.push_back(std::stoi(digits));
        p = row.find_first_not_of(' ', end);
        if (p == std::string::npos) break;
      }
    } else {
      table.back().second.push_back({row.substr(p), {}});
    }
  }
  return table;
}

// The table holds the export's names, each with the line numbers of its
// export lines by file, files in the order their lines come.  An include
// name with a blank prints like several names: then only the count holds.
void check_table(const std::string& lst, int maxcol, const std::vector<Record>& records) {
  std::map<std::string, std::vector<std::pair<std::string, std::vector<int>>>> want;
  bool plain = true;
  for (const Record& r : records) {
    plain = plain && !r.name.empty();
    for (char c : r.name) plain = plain && static_cast<unsigned char>(c) > ' ';
    auto& files = want[r.name];
    std::string path = r.path[0] == '/' ? r.path : std::string(fuzz::work_dir) + "/" + r.path;
    size_t f = 0;
    while (f < files.size() && files[f].first != path) ++f;
    if (f == files.size()) files.push_back({path, {}});
    files[f].second.push_back(r.line);
  }
  std::string unique = "\nUnique    Symbols: " + std::to_string(want.size()) + "\n";
  if (fuzz::find_text(lst, unique) == std::string::npos)
    fuzz::fail("the table holds other names than the export", lst);
  if (!plain) return;
  auto table = read_table(lst, maxcol >= 62 ? 20 : 9);
  if (table.size() != want.size()) fuzz::fail("the table holds other entries than the export's names", lst);
  const std::string top = std::string(fuzz::work_dir) + "/T.C";
  for (auto& entry : table) {
    auto w = want.find(entry.first);
    if (w == want.end()) fuzz::fail("the table holds a name that is not exported: " + entry.first, lst);
    // T.C is listed first; the headers' order is where they were listed
    // first, which the export does not tell.
    for (size_t f = 1; f < entry.second.size(); ++f)
      if (entry.second[f].first == top) fuzz::fail("T.C after a header in the table: " + entry.first, lst);
    std::sort(entry.second.begin(), entry.second.end());
    std::sort(w->second.begin(), w->second.end());
    if (w->second != entry.second) fuzz::fail("the table's references of " + entry.first + " are not the export's", lst);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool res_words = mode & 1;
  bool includes = mode & 2;
  bool to_stdout = mode & 128;
  bool screen = (mode & 8) && !to_stdout;  // both would write to standard output
  int maxcol = (mode & 4) ? 31 + ((mode >> 4) & 7) * 16 : 78;

  fuzz::FuzzMachine m({{"T.C", source}, {"A.H", a_h}, {"B.H", b_h}});
  std::vector<std::string> args{"T.C", "-c", "-x", to_stdout ? "-" : "refs.txt"};
  if (res_words) args.push_back("-r");
  if (includes) args.push_back("-i");
  if (mode & 4) args.insert(args.end(), {"-w", std::to_string(maxcol)});
  if (screen) args.push_back("-s");
  args.insert(args.end(), {"-o", "out.lst"});

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " with -c", m.console);

  std::string lst = m.read("out.lst");
  std::string text = fuzz::text_mode(source);
  std::string rows = listed_rows(lst, maxcol);
  std::string want = !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
  if (!includes && rows != want) fuzz::fail("the listing is not the source byte for byte", lst);
  if (includes && (fuzz::count_text(rows, "int a_h;") > 1 || fuzz::count_text(rows, "int b_h;") > 1))
    fuzz::fail("a header listed twice", lst);
  if (to_stdout && m.find("refs.txt")) fuzz::fail("-x - made a file", m.console);
  std::string refs = m.read(to_stdout ? "<stdout>" : "refs.txt");
  std::vector<Record> records =
      check_export(refs, res_words, {{"T.C", text}, {"A.H", a_h}, {"B.H", b_h}});
  check_names(records, text, res_words, includes, refs);
  check_table(lst, maxcol, records);
  return 0;
}
