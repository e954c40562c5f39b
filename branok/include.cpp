// The two readers of names outside the token stream: the file name of an
// include directive (and the path of a #qpath entry), and the queue file
// that delivers input names one at a time.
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

int get_fqueue(RunState& st, const std::string& qfn) {
  if (!st.qfile) {
    st.qfile = TextFile::open(*st.m, qfn, nullptr);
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
  std::string token;
  int length = 0, line = 0;
  bool delivered = false;
  while (!delivered && !st.qeof_flg) {
    st.do_echo = 0;
    if (!get_token(st, *st.qfile, token, &length, &st.qeof_flg, '.', &line)) continue;
    if (token.compare(0, 6, "#qpath") == 0) {
      apply_qpath(st, token);
      continue;
    }
    split_path(token, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
    delivered = true;
  }
  if (!delivered) {
    st.qfile.reset();
    st.file_queue = 0;
    st.qfl_open = 0;
  }
  st.do_echo = 1;
  return 0;
}

}  // namespace branok
