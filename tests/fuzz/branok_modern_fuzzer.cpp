// Fuzzes the tokenizer of today's C (-c), the roles of names, the growing
// name table and the reference export with the fuzzer's bytes as the source
// file T.C, listed into a list file with its export.  The first byte picks
// the flags: bit 0 -r, bit 1 -i (with a header A.H beside, and a header B.H
// that includes A.H), bit 2 a narrow page (-w from bits 4 to 6), bit 3 -s.
// Every run ends with status 0 (-c never overflows and a nested file that is
// missing never ends the run); without -i the listing's rows are the source
// byte for byte, a line end ending each but the last, no row wider than the
// margin and none begun inside a UTF-8 character; every export line names
// the byte where its name stands (read across splices) and its whole line,
// no keyword is exported without -r, the table holds as many names as the
// export, and a header is listed at most once.
#include <cstdint>
#include <set>
#include <string>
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

// The rows of the listing pages (up to the table's first page) without
// their prefixes, joined by the line ends of numbered rows.
std::string listed_rows(const std::string& lst, int maxcol) {
  std::string text;
  bool first = true;
  std::vector<std::string> rows = lines_of(lst);
  for (size_t k = 0; k < rows.size(); ++k) {
    std::string row = rows[k];
    if (!row.empty() && row[0] == '\f') row.erase(0, 1);
    if (fuzz::text_at(row, 0, "BRANOK ...     ")) break;  // the table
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

// Every export line names its name's place and its whole line; returns the
// names exported.
std::set<std::string> check_export(const std::string& refs, bool res_words,
                                   const std::map<std::string, std::string>& texts) {
  std::set<std::string> names;
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& t : texts) lines[t.first] = lines_of(t.second);
  for (const std::string& s : lines_of(refs)) {
    if (s.empty()) continue;
    size_t c1 = s.find(':'), c2 = s.find(':', c1 + 1), c3 = s.find(':', c2 + 1);
    if (c3 == std::string::npos || c3 + 1 >= s.size() || s[c3 + 1] != ' ')
      fuzz::fail("an export line of another form: " + s, refs);
    std::string path = s.substr(0, c1);
    int line = std::stoi(s.substr(c1 + 1, c2 - c1 - 1));
    int col = std::stoi(s.substr(c2 + 1, c3 - c2 - 1));
    std::string rest = s.substr(c3 + 2);
    size_t b1 = rest.find(' '), b2 = rest.find(' ', b1 + 1), b3 = rest.find(' ', b2 + 1);
    if (b3 == std::string::npos) fuzz::fail("an export line without its fields: " + s, refs);
    std::string name = rest.substr(0, b1), role = rest.substr(b1 + 1, b2 - b1 - 1);
    std::string text = rest.substr(b3 + 1);
    auto file = lines.find(path);
    if (file == lines.end()) fuzz::fail("an export line of an unknown file: " + s, refs);
    if (line < 1 || static_cast<size_t>(line) > file->second.size() || col < 1)
      fuzz::fail("an export line past its file: " + s, refs);
    if (text != file->second[static_cast<size_t>(line - 1)])
      fuzz::fail("an export line whose text is not its line: " + s, refs);
    bool known_role = false;
    for (const char* r : roles) known_role = known_role || role == r;
    if (!known_role) fuzz::fail("an unknown role: " + s, refs);
    std::string real = role == "include" ? decode(name) : name;
    if (name_at(file->second, line, col, real.size()) != real)
      fuzz::fail("an export line that does not point at its name: " + s, refs);
    if (!res_words && role != "include")
      for (const char* k : keywords)
        if (name == k) fuzz::fail("the keyword " + name + " exported", refs);
    names.insert(real);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool res_words = mode & 1;
  bool includes = mode & 2;
  bool screen = mode & 8;
  int maxcol = (mode & 4) ? 31 + ((mode >> 4) & 7) * 16 : 78;

  fuzz::FuzzMachine m({{"T.C", source}, {"A.H", a_h}, {"B.H", b_h}});
  std::vector<std::string> args{"T.C", "-c", "-x", "refs.txt"};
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
  std::set<std::string> names = check_export(
      m.read("refs.txt"), res_words, {{"T.C", text}, {"A.H", a_h}, {"B.H", b_h}});
  std::string unique = "\nUnique    Symbols: " + std::to_string(names.size()) + "\n";
  if (fuzz::find_text(lst, unique) == std::string::npos)
    fuzz::fail("the table holds other names than the export", lst);
  return 0;
}
