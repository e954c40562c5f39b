// With -c -h: the run's listing as a web site. After the run the listed
// files are read again, line by line, and a reading of their tokens of its
// own gives each name's occurrences with line, column, role and scope; the
// site writer makes the pages from that, never over a file the run read
// or wrote.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "run_state.h"
#include "site.h"

namespace branok {

namespace {

enum TokenKind { t_name, t_punct, t_include };

struct Token {
  TokenKind kind;
  std::string text;  // a name, an include name as written, or the punctuator
  int line, column;
};

bool is_name_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool is_name_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The tokens of a file that matter for names: names, include names and the
// punctuators that tell a name's role; comments, literals and numbers are
// passed over.
class Scanner {
 public:
  explicit Scanner(std::vector<Token>& out) : out_(out) {}

  void line(const std::string& text, int number) {
    size_t i = 0, n = text.size();
    bool line_start = !in_splice_;
    in_splice_ = !text.empty() && text.back() == '\\';
    while (i < n) {
      if (in_comment_) {
        size_t end = text.find("*/", i);
        if (end == std::string::npos) return;
        in_comment_ = false;
        i = end + 2;
        continue;
      }
      if (in_literal_) {
        i = literal_end(text, i, in_literal_);
        continue;
      }
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r') {
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < n && text[i + 1] == '/') {
        in_line_comment_ = in_splice_;
        return;
      }
      if (c == '/' && i + 1 < n && text[i + 1] == '*') {
        in_comment_ = true;
        i += 2;
        continue;
      }
      if (c == '"' || c == '\'') {
        in_literal_ = static_cast<char>(c);
        i = literal_end(text, i + 1, in_literal_);
        continue;
      }
      if (c == '#' && line_start) {
        i = directive(text, i, number);
        line_start = false;
        continue;
      }
      line_start = false;
      if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
        i = number_end(text, i);
        continue;
      }
      if (is_name_start(c)) {
        size_t end = i;
        while (end < n && is_name_char(static_cast<unsigned char>(text[end]))) ++end;
        if (end < n && (text[end] == '"' || text[end] == '\'') && is_prefix(text.substr(i, end - i))) {
          i = end;  // the prefix of a literal
          continue;
        }
        out_.push_back({t_name, text.substr(i, end - i), number, static_cast<int>(i) + 1});
        i = end;
        continue;
      }
      if (c == '-' && i + 1 < n && text[i + 1] == '>') {
        out_.push_back({t_punct, "->", number, static_cast<int>(i) + 1});
        i += 2;
        continue;
      }
      out_.push_back({t_punct, std::string(1, static_cast<char>(c)), number, static_cast<int>(i) + 1});
      ++i;
    }
  }

  // Whether the line just given is a // comment that a splice carries on.
  bool line_comment_goes_on() {
    bool on = in_line_comment_;
    in_line_comment_ = false;
    return on;
  }

 private:
  static bool is_prefix(const std::string& s) { return s == "L" || s == "u" || s == "U" || s == "u8"; }

  // Past the literal's closing quote; a literal left open at an unspliced
  // line end ends there.
  size_t literal_end(const std::string& text, size_t i, char quote) {
    while (i < text.size()) {
      if (text[i] == '\\') {
        i += 2;
        continue;
      }
      if (text[i] == quote) {
        in_literal_ = 0;
        return i + 1;
      }
      ++i;
    }
    if (!in_splice_) in_literal_ = 0;
    return text.size();
  }

  static size_t number_end(const std::string& text, size_t i) {
    while (i < text.size()) {
      char c = text[i];
      if ((c == '+' || c == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E' || text[i - 1] == 'p' || text[i - 1] == 'P')) {
        ++i;
      } else if (is_name_char(static_cast<unsigned char>(c)) || c == '.') {
        ++i;
      } else {
        break;
      }
    }
    return i;
  }

  // A directive: "#" and its word as one token (the word is no name), and
  // for an include its name.
  size_t directive(const std::string& text, size_t i, int number) {
    size_t p = i + 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    size_t word = p;
    while (p < text.size() && is_name_char(static_cast<unsigned char>(text[p]))) ++p;
    out_.push_back({t_punct, "#" + text.substr(word, p - word), number, static_cast<int>(i) + 1});
    if (text.compare(word, p - word, "include") != 0 || p - word != 7) return p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= text.size() || (text[p] != '"' && text[p] != '<')) return p;
    char closing = text[p] == '"' ? '"' : '>';
    size_t end = text.find(closing, p + 1);
    if (end == std::string::npos) return p;
    out_.push_back({t_include, text.substr(p + 1, end - p - 1), number, static_cast<int>(p) + 2});
    return end + 1;
  }

  std::vector<Token>& out_;
  bool in_comment_ = false, in_splice_ = false, in_line_comment_ = false;
  char in_literal_ = 0;
};

bool is_punct(const Token& t, const char* text) { return t.kind == t_punct && t.text == text; }

// The index of the token after the parenthesis that matches the one at open.
size_t after_match(const std::vector<Token>& tokens, size_t open) {
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (is_punct(tokens[i], "(")) ++depth;
    if (is_punct(tokens[i], ")") && --depth == 0) return i + 1;
  }
  return tokens.size();
}

// What follows a name outside every brace and parenthesis that is followed
// by a parameter list: "{" (possibly after old-style parameter declarations
// or attributes) makes it a definition, ";" or "," a prototype.
SiteRole outer_role(const std::vector<Token>& tokens, size_t open) {
  size_t i = after_match(tokens, open);
  while (i < tokens.size()) {
    const Token& t = tokens[i];
    if (is_punct(t, "{")) return SiteRole::def;
    if (is_punct(t, ";") || is_punct(t, ",") || is_punct(t, "=") || is_punct(t, ")")) {
      // Old-style parameter declarations end with ";" before the body.
      for (size_t k = i; k < tokens.size() && k < i + 64; ++k) {
        if (is_punct(tokens[k], "{")) return t.text == ";" && k > i + 1 ? SiteRole::def : SiteRole::decl;
        if (is_punct(tokens[k], "}") || tokens[k].text[0] == '#' || is_punct(tokens[k], "(")) break;
      }
      return SiteRole::decl;
    }
    if (is_punct(t, "(")) {
      i = after_match(tokens, i);  // __attribute__((...)) and the like
      continue;
    }
    if (t.kind != t_name) return SiteRole::call;
    ++i;
  }
  return SiteRole::call;
}

struct Occurrence {
  int file, line, column;
  SiteRole role;
  std::string scope;
  int included;
};

// The listed file an include name stands for: one whose path ends in it,
// the including file's neighbour first.
int included_file(const RunState& st, const std::string& name, int including) {
  auto ends_in = [&](const std::string& path) {
    return path == name || (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
                            path[path.size() - name.size() - 1] == '/');
  };
  const std::string& from = st.site_paths[including];
  std::string dir = from.substr(0, from.find_last_of('/') + 1);
  int found = -1;
  for (size_t i = 0; i < st.site_paths.size(); ++i) {
    if (!ends_in(st.site_paths[i])) continue;
    if (st.site_paths[i] == dir + name) return static_cast<int>(i);
    if (found < 0) found = static_cast<int>(i);
  }
  return found;
}

void read_roles(const RunState& st, const std::vector<Token>& tokens, int file,
                std::map<std::string, std::vector<Occurrence>>& names) {
  int depth = 0;  // braces and parentheses
  int brace_depth = 0;
  std::string function, pending_def;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == t_punct) {
      if (t.text == "{") {
        if (brace_depth == 0 && !pending_def.empty()) function = pending_def;
        pending_def.clear();
        ++brace_depth;
        ++depth;
      } else if (t.text == "}") {
        if (brace_depth > 0 && --brace_depth == 0) function.clear();
        if (depth > 0) --depth;
      } else if (t.text == "(") {
        ++depth;
      } else if (t.text == ")") {
        if (depth > 0) --depth;
      } else if (t.text == ";" && brace_depth == 0) {
        pending_def.clear();
      }
      continue;
    }
    if (t.kind == t_include) {
      names[t.text].push_back({file, t.line, t.column, SiteRole::include, function, included_file(st, t.text, file)});
      continue;
    }
    bool keyword = !check_for_resword_c(st, t.text);
    if (keyword && !st.do_res_wds) continue;
    const Token* before = i > 0 ? &tokens[i - 1] : nullptr;
    const Token* after = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
    SiteRole role = SiteRole::use;
    if (keyword) {
      role = SiteRole::keyword;
    } else if (before && (is_punct(*before, "#define") || is_punct(*before, "#undef")) &&
               before->line == t.line) {
      role = SiteRole::macro;
    } else if (before && (is_punct(*before, ".") || is_punct(*before, "->"))) {
      role = SiteRole::member;
    } else if (before && before->kind == t_name &&
               (before->text == "struct" || before->text == "union" || before->text == "enum")) {
      role = SiteRole::tag;
    } else if (after && is_punct(*after, "(")) {
      role = depth == 0 ? outer_role(tokens, i + 1) : SiteRole::call;
      if (role == SiteRole::def) pending_def = t.text;
    }
    std::string scope = role == SiteRole::def ? std::string() : function;
    names[t.text].push_back({file, t.line, t.column, role, scope, -1});
  }
}

// Every physical line of a listed file, as the lister reads it.
bool read_lines(RunState& st, const std::string& path, std::vector<std::string>* lines) {
  std::unique_ptr<TextFile> f = TextFile::open(*st.m, path, nullptr);
  if (!f) return false;
  std::string line;
  bool open_line = false;
  for (int c = f->get(); c >= 0; c = f->get()) {
    if (c == '\n') {
      lines->push_back(std::move(line));
      line.clear();
      open_line = false;
    } else {
      line += static_cast<char>(c);
      open_line = true;
    }
  }
  if (open_line) lines->push_back(std::move(line));
  return true;
}

bool table_order(const std::string& a, const std::string& b) {
  int ca = chain_index(static_cast<unsigned char>(a[0])), cb = chain_index(static_cast<unsigned char>(b[0]));
  return ca != cb ? ca < cb : a < b;
}

void fill_model(RunState& st, SiteModel& model) {
  model.date = st.pdate;
  model.lines = st.linum;
  model.start_dir = st.ddrive.empty() ? st.ddir : "";
  std::map<std::string, std::vector<Occurrence>> names;
  for (size_t i = 0; i < st.site_paths.size(); ++i) {
    SiteFile file;
    file.path = st.site_paths[i];
    read_lines(st, file.path, &file.lines);
    std::vector<Token> tokens;
    Scanner scanner(tokens);
    for (size_t n = 0; n < file.lines.size(); ++n) {
      if (scanner.line_comment_goes_on()) continue;
      scanner.line(file.lines[n], static_cast<int>(n) + 1);
    }
    if (!st.list_only) read_roles(st, tokens, static_cast<int>(i), names);
    model.files.push_back(std::move(file));
  }
  std::vector<std::string> order;
  for (const auto& entry : names) order.push_back(entry.first);
  std::stable_sort(order.begin(), order.end(), table_order);
  std::map<std::string, int> index;
  for (size_t k = 0; k < order.size(); ++k) index[order[k]] = static_cast<int>(k);
  for (const std::string& name : order) {
    SiteName entry;
    entry.name = name;
    for (const Occurrence& o : names[name]) {
      SiteRef r;
      r.file = o.file;
      r.line = o.line;
      r.column = o.column;
      r.role = o.role;
      r.included = o.included;
      auto scope = o.scope.empty() ? index.end() : index.find(o.scope);
      r.scope = scope == index.end() ? -1 : scope->second;
      entry.refs.push_back(r);
    }
    model.names.push_back(std::move(entry));
  }
}

// The run's machine for the site writer, but a page is never made over a
// file the run listed, nor over its list file, log or export: such a page
// cannot be created.
class PageGuard : public Machine {
 public:
  PageGuard(RunState& st) : m_(*st.m) {
    FileId id;
    for (const std::string& path : st.site_paths)
      if (m_.path_identity(path, &id)) kept_.push_back(id);
    if (st.lf_open) kept_.push_back(st.list_id);
    if (st.log_on) kept_.push_back(st.log_id);
    if (st.has_export_id) kept_.push_back(st.export_id);
  }
  int file_create(const std::string& path) override {
    FileId id;
    if (m_.path_identity(path, &id) && std::find(kept_.begin(), kept_.end(), id) != kept_.end()) return -1;
    return m_.file_create(path);
  }
  void console_write(const char* text, size_t len) override { m_.console_write(text, len); }
  void console_flush() override { m_.console_flush(); }
  void console_write_paced(const char* text, size_t len) override { m_.console_write_paced(text, len); }
  void set_cursor(int row, int col) override { m_.set_cursor(row, col); }
  void blank_rows(int first_row, int last_row) override { m_.blank_rows(first_row, last_row); }
  int printer_status() override { return m_.printer_status(); }
  void printer_output(unsigned char byte) override { m_.printer_output(byte); }
  int read_key() override { return m_.read_key(); }
  void discard_input() override { m_.discard_input(); }
  long clock_ms() override { return m_.clock_ms(); }
  void sleep_ms(long ms) override { m_.sleep_ms(ms); }
  DosDate today() override { return m_.today(); }
  std::string working_directory() override { return m_.working_directory(); }
  int input_open(const std::string& path, FileId* id, bool* missing) override { return m_.input_open(path, id, missing); }
  long input_read(int fd, unsigned char* buf, size_t len) override { return m_.input_read(fd, buf, len); }
  void input_close(int fd) override { m_.input_close(fd); }
  bool path_identity(const std::string& path, FileId* id) override { return m_.path_identity(path, id); }
  bool path_exists(const std::string& path) override { return m_.path_exists(path); }
  bool directory_entries(const std::string& dir, std::vector<std::string>* names) override {
    return m_.directory_entries(dir, names);
  }
  bool file_write(int fd, const char* data, size_t len) override { return m_.file_write(fd, data, len); }
  bool file_close(int fd) override { return m_.file_close(fd); }
  bool make_directory(const std::string& path) override { return m_.make_directory(path); }
  std::FILE* log_create(const std::string& path) override { return m_.log_create(path); }
  bool log_close(std::FILE* log) override { return m_.log_close(log); }
  bool may_allocate() override { return m_.may_allocate(); }
  bool terminal_size(int* rows, int* cols) override { return m_.terminal_size(rows, cols); }
  void console_to_error() override { m_.console_to_error(); }
  int standard_output_open() override { return m_.standard_output_open(); }

 private:
  Machine& m_;
  std::vector<FileId> kept_;
};

}  // namespace

void write_web_site(RunState& st) {
  SiteModel model;
  fill_model(st, model);
  std::string failed;
  PageGuard guard(st);
  if (write_site(guard, model, st.site_dir, &failed)) return;
  st.emsgs = "\nWrite error on BRANOK web page - " + failed + "\n";
  pexit(st, 8);
}

}  // namespace branok
