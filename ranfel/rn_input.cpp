// The sequence of input files: the command line's source words or the work
// file's names, each opened in turn as the scanner's input.
#include "rn_input.h"

#include <cctype>
#include <cstring>

namespace ranfel {

int try_r_open(Ranfel& r, const char* name) {
  int handle = r.host->open_read(name);
  if (handle < 0) fatal1(r, "could not open %s\n", name);
  return handle;
}

// The next byte of the work file, or -1 at its end; a failed read stops
// the run.
static int work_char(Ranfel& r) {
  Ranfel::Work_buffer& w = r.work;
  if (w.pos == w.len) {
    if (w.eof) return -1;
    ssize_t n = r.host->read(r.workfile, w.bytes, sizeof w.bytes);
    if (n < 0) fatal1(r, "could not read %s", r.workfile_name);
    w.pos = 0;
    w.len = static_cast<int>(n);
    if (n == 0) {
      w.eof = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(w.bytes[w.pos++]);
}

// The next word of the work file: white space skipped, then everything up
// to the next white space.  False at the end of the file.
static bool read_work_word(Ranfel& r) {
  int c;
  do c = work_char(r);
  while (c >= 0 && std::isspace(c));
  if (c < 0) return false;
  r.work_word.clear();
  do {
    r.work_word += static_cast<char>(c);
    c = work_char(r);
  } while (c >= 0 && !std::isspace(c));
  return true;
}

static int open_input(Ranfel& r, const char* name) {
  r.yyin = try_r_open(r, name);
  return 1;
}

// Letters whose option takes the next word when nothing follows the letter.
static bool takes_argument(char letter) { return letter && std::strchr("FfMmSsn", letter); }

int next_yyin(Ranfel& r) {
  if (r.yyin >= 0) r.host->close(r.yyin);
  r.yyin = -1;
  if (r.Mode == 3)
    r.Mode = 1;
  else if (r.Mode == 5)
    r.Mode = 4;
  if (r.workfile >= 0) {
    if (!read_work_word(r)) return 0;
    return open_input(r, r.work_word.c_str());
  }
  while (r.next_arg < r.arg_count && r.arg_vector[r.next_arg][0] == '-') {
    const char* word = r.arg_vector[r.next_arg];
    if ((word[1] == 'X' || word[1] == 'x') && word[2]) {  // -Xname names a source file
      ++r.next_arg;
      return open_input(r, word + 2);
    }
    r.next_arg += takes_argument(word[1]) && !word[2] ? 2 : 1;
  }
  if (r.next_arg >= r.arg_count) return 0;
  return open_input(r, r.arg_vector[r.next_arg++]);
}

}  // namespace ranfel
