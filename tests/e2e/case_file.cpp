// Reader of the end-to-end case files: a header of "key: value" lines, then
// sections that open with a line "-- kind [name] [flags] --".
#include "case_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At least 6 characters, so that the opening and closing marks cannot share a space: "-- --" has 5
// and is an ordinary line.
bool is_section_line(const std::string& line) {
  return line.size() >= 6 && line.compare(0, 3, "-- ") == 0 &&
         line.compare(line.size() - 3, 3, " --") == 0;
}

// One section as read: content is raw, and section_text applies the flags later.
struct Section {
  std::vector<std::string> words;  // kind, then name and flags
  std::string content;
  int line = 0;
};

bool has_flag(const Section& s, const char* flag) {
  for (size_t i = 1; i < s.words.size(); ++i)
    if (s.words[i] == flag) return true;
  return false;
}

// The section's name: its first word after the kind that is not a flag.
std::string section_name(const Section& s) {
  // A word esc or noeol is taken as a flag wherever it stands after the kind, even if it was
  // quoted, so neither can be a name.
  for (size_t i = 1; i < s.words.size(); ++i)
    if (s.words[i] != "esc" && s.words[i] != "noeol") return s.words[i];
  return "";
}

std::string section_text(const Section& s) {
  std::string text = s.content;
  // Only the last line end goes, and before unescaping: an escaped \n at the end of the text
  // survives noeol.
  if (has_flag(s, "noeol") && !text.empty() && text.back() == '\n')
    text.pop_back();
  if (has_flag(s, "esc")) text = unescape(text);
  return text;
}

bool apply_header(const std::string& key, const std::string& value, Case* c,
                  std::string* error) {
  if (key == "args") {
    c->args = split_words(value);
  } else if (key == "status") {
    c->status = std::atoi(value.c_str());
  } else if (key == "timeout") {
    c->timeout_seconds = std::atoi(value.c_str());
  } else if (key == "stdout-to") {
    c->stdout_to = value;
  } else if (key == "ignore") {
    for (const std::string& w : split_words(value)) {
      if (w == "stdout") c->ignore_stdout = true;
      else if (w == "stderr") c->ignore_stderr = true;
      else { *error = "unknown stream to ignore: " + w; return false; }
    }
  } else {
    *error = "unknown header key: " + key;
    return false;
  }
  return true;
}

bool apply_section(const Section& s, Case* c, std::string* error) {
  // words[0] exists since parse_case rejects an empty section line.
  const std::string& kind = s.words[0];
  std::string name = section_name(s);
  bool needs_name = kind == "file" || kind == "out" || kind == "dir" || kind == "absent";
  if (needs_name && name.empty()) {
    *error = "line " + std::to_string(s.line) + ": section " + kind + " needs a name";
    return false;
  }
  // Files, outputs, dirs and absent names add up in file order; a repeated stdin, stdout or stderr
  // section replaces the earlier text.
  if (kind == "file") c->files.push_back({name, section_text(s)});
  else if (kind == "out") c->outputs.push_back({name, section_text(s)});
  else if (kind == "dir") c->dirs.push_back(name);
  else if (kind == "absent") c->absent.push_back(name);
  else if (kind == "stdin") c->stdin_text = section_text(s);
  else if (kind == "stdout") c->expected_stdout = section_text(s);
  else if (kind == "stderr") c->expected_stderr = section_text(s);
  else {
    *error = "line " + std::to_string(s.line) + ": unknown section " + kind;
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being empty, so that '' gives an empty word instead of none.
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char ch = line[i];
    if (ch == ' ' || ch == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    // Quotes open and close within a word: a'b c'd gives the one word "ab cd". An unclosed quote
    // runs to the end of the line.
    in_word = true;
    if (ch == '\'') {
      while (++i < line.size() && line[i] != '\'') word += line[i];
    } else if (ch == '"') {
      while (++i < line.size() && line[i] != '"') {
        // Inside double quotes a backslash escapes only a quote or a backslash; before anything
        // else it is kept. Inside single quotes it is a plain character.
        if (line[i] == '\\' && i + 1 < line.size() &&
            (line[i + 1] == '"' || line[i + 1] == '\\'))
          ++i;
        word += line[i];
      }
    } else if (ch == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else {
      word += ch;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text stands for itself.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'f': out += '\f'; break;
      case 'e': out += '\x1b'; break;
      case '0': out += '\0'; break;
      // A backslash at a line end joins the two lines.
      case '\n': break;
      case 'x':
        // Takes exactly two hex digits: \x41 gives 4 * 16 + 1 = 65, the letter A. With fewer, \x
        // stays as written and the next characters are read as usual.
        if (i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
            hex_digit(text[i + 2]) >= 0) {
          out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
          i += 2;
          break;
        }
        out += "\\x";
        break;
      default: out += e; break;  // \\ and any other: the character itself
    }
  }
  return out;
}

// The search goes on after the inserted text, so a value holding its own placeholder cannot loop.
// Values are filled in order, so a placeholder inside one value is filled if its name comes later
// in the list.
std::string fill_placeholders(std::string text, const std::vector<NamedText>& values) {
  for (const NamedText& v : values) {
    std::string key = "{" + v.name + "}";
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + v.content.size()))
      text.replace(at, key.size(), v.content);
  }
  return text;
}

bool parse_case(const std::string& path, Case* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream whole;
  whole << in.rdbuf();
  std::string data = whole.str();

  // Filled on the side and copied to out only at the end, so a failure leaves out unchanged.
  Case c;
  c.path = path;
  std::vector<Section> sections;
  bool have_args = false;
  int line_no = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    size_t next = end == std::string::npos ? data.size() : end + 1;
    std::string line = data.substr(pos, (end == std::string::npos ? data.size() : end) - pos);
    ++line_no;
    pos = next;
    if (is_section_line(line)) {
      Section s;
      // Drops the three characters at each end: "-- file a.c esc --" gives file, a.c and esc.
      s.words = split_words(line.substr(3, line.size() - 6));
      s.line = line_no;
      if (s.words.empty()) {
        *error = "line " + std::to_string(line_no) + ": empty section line";
        return false;
      }
      sections.push_back(s);
      continue;
    }
    if (!sections.empty()) {
      // Once a section is open, lines are content as they stand, blank lines, # lines and
      // header-like ones included, up to the next section line. A line end is added only where the
      // file has one.
      sections.back().content += line;
      if (end != std::string::npos) sections.back().content += '\n';
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      *error = "line " + std::to_string(line_no) + ": expected 'key: value'";
      return false;
    }
    std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (key == "args") have_args = true;
    if (!apply_header(key, value, &c, error)) {
      *error = "line " + std::to_string(line_no) + ": " + *error;
      return false;
    }
  }
  // The value of args may be empty, but its line must be there.
  if (!have_args) {
    *error = "no args: line";
    return false;
  }
  for (const Section& s : sections)
    if (!apply_section(s, &c, error)) return false;
  *out = c;
  return true;
}

}  // namespace e2e
