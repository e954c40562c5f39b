// The two readers of names outside the token stream: the file name of an
// include directive (and the path of a #qpath entry), and the queue file
// that delivers input names one at a time.
#include <cctype>

#include "run_state.h"

namespace branok {

namespace {

// One raw byte; the end of the file reads as 255.
int raw_byte(TextFile& f) {
  int c = f.get();
  return c < 0 ? 255 : c;
}

[[noreturn]] void bad_fileid(RunState& st, int delimiter) {
  st.emsgs = "\nError scanning #INCLUDE fileid: ";
  st.emsgs += static_cast<char>(delimiter);
  st.emsgs += "\n";
  pexit(st, 4);
}

bool ends_with_separator(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

void apply_qpath(RunState& st, std::string& token) {
  char selector = token.size() > 6 ? token[6] : '\0';
  get_include_fileid(st, token, *st.qfile, 1);
  if (selector < '1' || selector > '4') return;
  int n = selector - '1';
  split_path(token, &st.adrive[n], &st.adir[n], &st.xfname, &st.xext);
}

// With -c: a #qpath line of a queue file, in the same form as without it
// (the word, one separating character, blanks, and the path between its
// delimiters), on one line.  A digit 1 to 4 selects that directory; any
// other adds one more, searched after them.
void apply_qpath_line(RunState& st, const std::string& line) {
  size_t p = 6;
  while (p < line.size() && (std::isalnum(static_cast<unsigned char>(line[p])) || line[p] == '_' ||
                             line[p] == '.'))
    ++p;
  if (p < line.size()) ++p;  // the character that ends the word
  while (p < line.size() && line[p] == ' ') ++p;
  int opening = p < line.size() ? static_cast<unsigned char>(line[p]) : '\n';
  int closing = opening == '"' ? '"' : (opening == '<' || opening == '>') ? '>' : 0;
  if (!closing) bad_fileid(st, opening);
  size_t end = line.find(static_cast<char>(closing), p + 1);
  if (end == std::string::npos) bad_fileid(st, opening);
  std::string path;
  for (size_t i = p + 1; i < end; ++i)
    if (line[i] != ' ') path += line[i];
  if (!ends_with_separator(path)) path += '/';
  char selector = line.size() > 6 ? line[6] : '\0';
  if (selector >= '1' && selector <= '4') {
    int n = selector - '1';
    split_path(path, &st.adrive[n], &st.adir[n], &st.xfname, &st.xext);
  } else {
    st.more_dirs.emplace_back();
    split_path(path, &st.more_dirs.back().first, &st.more_dirs.back().second, &st.xfname,
               &st.xext);
  }
}

// With -c: one line of the queue file without its line end; false at the end.
bool read_line(TextFile& f, std::string* line) {
  line->clear();
  int c = f.get();
  if (c < 0) return false;
  for (; c >= 0 && c != '\n'; c = f.get()) *line += static_cast<char>(c);
  return true;
}

// With -c a queue file holds one path a line: empty lines and lines that
// begin with # (other than #qpath) are passed over; a carriage return at the
// end of a line is no part of the path.
bool next_queue_line(RunState& st) {
  std::string line;
  while (read_line(*st.qfile, &line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.compare(0, 6, "#qpath") == 0) {
      apply_qpath_line(st, line);
      continue;
    }
    if (line[0] == '#') continue;
    split_path(line, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
    return true;
  }
  st.qeof_flg = 1;
  return false;
}

// A queue file holds names as tokens, with #qpath tokens among them; false
// at the end.
bool next_queue_token(RunState& st) {
  std::string token;
  int length = 0, line = 0;
  while (!st.qeof_flg) {
    st.do_echo = 0;
    if (!get_token(st, *st.qfile, token, &length, &st.qeof_flg, '.', &line)) continue;
    if (token.compare(0, 6, "#qpath") == 0) {
      apply_qpath(st, token);
      continue;
    }
    split_path(token, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
    return true;
  }
  return false;
}

}  // namespace

void get_include_fileid(RunState& st, std::string& token, TextFile& ifile, int parm) {
  int c;
  while ((c = raw_byte(ifile)) == ' ') echo(st, c);
  echo(st, c);
  int closing;
  if (c == '<' || c == '>') closing = '>';
  else if (c == '"') closing = '"';
  else bad_fileid(st, c);
  int opening = c;

  token.clear();
  bool cut = false;  // a NUL ends the name, as in a C string
  for (;;) {
    c = ifile.get();
    if (c < 0) bad_fileid(st, opening);
    echo(st, c);
    if (c == closing) break;
    if (c == 0) cut = true;
    if (c != ' ' && !cut) token += static_cast<char>(c);
  }
  if (parm && !ends_with_separator(token)) token += '/';
}

// The next name of the queue file qfn: 0, with file_queue cleared once the
// queue is used up; -1 when the queue file cannot be opened, -3 when it
// could not be read to its end (its message shown, the queue used up).
int get_fqueue(RunState& st, const std::string& qfn) {
  if (!st.qfile) {
    st.qfile = open_input(st, qfn, nullptr);
    if (!st.qfile) {
      st.emsgs = "\nCannot open external program list file: " + qfn + "\n";
      st.vline += 2;
      console(st, st.emsgs);
      logit(st, 102);
      return -1;
    }
    st.qfile->listed = false;  // the queue is no part of the listing
    st.qfl_open = 1;
    st.qfirst = 0;
    st.qeof_flg = 0;
  }
  bool delivered = st.do_modern ? next_queue_line(st) : next_queue_token(st);
  bool read_whole = delivered || !st.qfile->read_failed();
  if (!delivered) {
    st.qfile.reset();
    st.file_queue = 0;
    st.qfl_open = 0;
  }
  st.do_echo = 1;
  if (read_whole) return 0;
  not_read(st, qfn);  // the queue is used up, as a missing input
  return -3;
}

}  // namespace branok
