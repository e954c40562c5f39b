// The character reader: hands the tokenizer the characters of a file that
// lie outside comments, string literals and character constants, and lists
// every byte it takes from the file as it goes.
#include "run_state.h"

namespace branok {

int get_file_char(TextFile& cfile, int* f_eof) {
  int c = cfile.get();
  if (c < 0) {
    *f_eof = 1;
    return 0;
  }
  *f_eof = 0;
  return c;
}

// One call consumes whole comments (which nest), literals and the character
// after each backslash, and returns the first plain character after them.
// A slash that opens no comment is delivered and the character after it is
// held back for the next call; it has been listed already.
int read_file_char(RunState& st, TextFile& rfile, int* r_eoflg) {
  int nesting_level = 0;
  bool comment_start = false, comment_end = false;
  bool double_quotes = false, single_quotes = false, transparent = false;
  *r_eoflg = 0;
  for (;;) {
    int c;
    if (rfile.held >= 0) {
      c = rfile.held;
      rfile.held = -1;
    } else {
      c = get_file_char(rfile, r_eoflg);
      if (*r_eoflg) return 0;
      if (rfile.listed) {
        if (c == '\n') new_line(st);
        else echo(st, c);
      }
    }
    if (transparent) {
      transparent = false;
      continue;
    }
    if (c == '\\') {
      transparent = true;
      continue;
    }
    if (!double_quotes && !single_quotes) {
      if (c == '*' && nesting_level > 0 && !comment_start) {
        comment_end = true;
        continue;
      }
      if (c == '/' && comment_end) {
        nesting_level--;
        comment_end = false;
        continue;
      }
      comment_end = false;
      if (c == '/') {
        if (comment_start && nesting_level == 0) {
          rfile.held = c;
          return '/';
        }
        comment_start = true;
        continue;
      }
      if (c == '*' && comment_start) {
        nesting_level++;
        comment_start = false;
        continue;
      }
      if (comment_start && nesting_level == 0) {
        rfile.held = c;
        return '/';
      }
      comment_start = false;
      if (nesting_level > 0) continue;
    }
    if (c == '"' && !single_quotes) {
      double_quotes = !double_quotes;
      continue;
    }
    if (double_quotes) continue;
    if (c == '\'') {
      single_quotes = !single_quotes;
      continue;
    }
    if (single_quotes) continue;
    return c;
  }
}

}  // namespace branok
