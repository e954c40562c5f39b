// The sequence of input files: the command line's source words or the work
// file's names, each opened in turn as the scanner's input; with -c, the
// source "-" or no source at all is standard input.
#include "rn_input.h"

#include <cctype>
#include <cstring>

#include "rn_inplace.h"

namespace ranfel {

const char stdin_name[] = "<stdin>";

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

// Letters whose option takes the next word when nothing follows the letter.
bool takes_argument(const Ranfel& r, char letter) {
  return letter && (std::strchr("FfMmSsn", letter) || (r.Cmode && letter == 'b'));
}

bool is_stdin_word(const Ranfel& r, const char* word) { return r.Cmode && std::strcmp(word, "-") == 0; }

// The name of the next source on the command line from next_arg on, or
// null; next_arg moves past it.
static const char* next_source_word(Ranfel& r) {
  while (r.next_arg < r.arg_count && r.arg_vector[r.next_arg][0] == '-' &&
         !is_stdin_word(r, r.arg_vector[r.next_arg])) {
    const char* word = r.arg_vector[r.next_arg];
    if ((word[1] == 'X' || word[1] == 'x') && word[2]) {  // -Xname names a source file
      ++r.next_arg;
      return word + 2;
    }
    r.next_arg += takes_argument(r, word[1]) && !word[2] ? 2 : 1;
  }
  if (r.next_arg >= r.arg_count) return nullptr;
  return r.arg_vector[r.next_arg++];
}

std::vector<const char*> source_words(Ranfel& r) {
  int kept = r.next_arg;
  std::vector<const char*> words;
  while (const char* w = next_source_word(r)) words.push_back(w);
  r.next_arg = kept;
  return words;
}

// With -c and no source named, standard input is the one source.
static bool reads_stdin_alone(const Ranfel& r) {
  return r.Cmode && r.workfile < 0 && r.sources_opened == 0;
}

void check_not_output(Ranfel& r, const File_info& in, const char* name) {
  File_info out;
  if (r.in_place || !r.host->info(r.out.fd, &out) || !out.regular) return;
  if (in.dev == out.dev && in.ino == out.ino) fatal1(r, "output file is input file %s", name);
}

// The source as the scanner's input; false when -i or -d met its file
// before.
static bool open_source(Ranfel& r, const char* name) {
  bool from_stdin = name == nullptr;
  int handle = from_stdin ? r.host->stdin_handle() : try_r_open(r, name);
  const char* shown = from_stdin ? stdin_name : name;
  r.yyin = handle;
  r.yyin_is_stdin = from_stdin;
  ++r.sources_opened;
  File_info in;
  if (r.host->info(handle, &in)) check_not_output(r, in, shown);
  if ((r.in_place || r.dry_run) && !begin_source(r, handle, shown)) return false;
  if (r.Cmode) {
    r.input_name = shown;
    r.cuts.files.emplace_back(shown);
  }
  return true;
}

static void close_input(Ranfel& r) {
  if (r.edit.capturing) finish_source(r);
  if (r.yyin >= 0 && !r.yyin_is_stdin) r.host->close(r.yyin);
  r.yyin = -1;
  r.yyin_is_stdin = false;
}

int next_yyin(Ranfel& r) {
  close_input(r);
  if (r.Mode == 3)
    r.Mode = 1;
  else if (r.Mode == 5)
    r.Mode = 4;
  for (;;) {
    const char* name;
    if (r.workfile >= 0) {
      if (!read_work_word(r)) return 0;
      name = r.work_word.c_str();
    } else {
      name = next_source_word(r);
      if (!name && !reads_stdin_alone(r)) return 0;
      if (name && is_stdin_word(r, name)) name = nullptr;
    }
    if (open_source(r, name)) return 1;
    close_input(r);  // a file met before
  }
}

void open_named_input(Ranfel& r, const char* name) {
  r.yyin = try_r_open(r, name);
  r.input_name = name;
}

}  // namespace ranfel
