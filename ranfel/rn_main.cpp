// The substituter's command line: the option pass, the mode's start, the
// sequence of input files from the command line or a work file, and the
// fatal-error exits.
#include "rn_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace ranfel {

static const char* const usage_text[] = {
    "Usage :",
    "ranfel subst_file source_files ... (applies substitutions)",
    "or ranfel substfile -F workfile (contains filenames)",
    "or ranfel -S subst_file source_files.",
    "or ranfel -X source_files (extracts names and strings)",
    "or ranfel -F workfile -X (extracts names and strings)",
    "(In substitution mode all is sent to stdout.)",
    "or ranfel -nTruncation -Mignore_file source_file",
    "  -in this mode all is sent to stdout, identifiers are truncated.",
};

Ranfel::Ranfel() : read_fn(::read) {}

Ranfel::~Ranfel() {
  if (yyin > 0) ::close(yyin);
  if (workfile >= 0) ::close(workfile);
  std::free(report);
}

// ---------------------------------------------------------------- exits

// Writes a message and a newline to the standard error stream, after what
// standard output still holds, and ends the run with status 1.
[[noreturn]] static void stop(Ranfel& r, const std::string& message) {
  if (!r.out.failed && !out_flush_quiet(r.out)) {
    static const char write_error[] = "write error on standard output\n";
    err_write(r.out, write_error, sizeof write_error - 1);
  }
  std::string line = message + "\n";
  err_write(r.out, line.data(), line.size());
  throw Fatal_exit{1};
}

void fatal(Ranfel& r, const char* message) { stop(r, message); }

// The format with its one conversion (%s or %d) replaced by the value; the
// value is always taken as literal text.
static std::string fill_format(const char* format, const std::string& value) {
  std::string text = format;
  std::size_t at = text.find('%');
  if (at != std::string::npos && at + 1 < text.size()) text.replace(at, 2, value);
  return text;
}

void fatal1(Ranfel& r, const char* format, const char* value) {
  stop(r, fill_format(format, value));
}

void fatal1(Ranfel& r, const char* format, int value) {
  stop(r, fill_format(format, std::to_string(value)));
}

void trunc_error(Ranfel& r) { fatal(r, "argument after -n should be positive integer"); }

void* rn_alloc(Ranfel& r, std::size_t n) {
  void* p = r.alloc(n);
  if (!p) fatal(r, "out of memory");
  return p;
}

char* rn_copy(Ranfel& r, const char* text, int n) {
  auto* copy = static_cast<char*>(rn_alloc(r, static_cast<std::size_t>(n) + 1));
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = '\0';
  return copy;
}

// ---------------------------------------------------------------- input files

// Opens a file for reading; a file that cannot be opened, or a directory,
// stops the run.
int try_r_open(Ranfel& r, const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) fatal1(r, "could not open %s\n", name);
  return fd;
}

// The next byte of the work file, or -1 at its end; a failed read stops
// the run.
static int work_char(Ranfel& r) {
  Ranfel::Work_buffer& w = r.work;
  if (w.pos == w.len) {
    if (w.eof) return -1;
    ssize_t n;
    do n = r.read_fn(r.workfile, w.bytes, sizeof w.bytes);
    while (n < 0 && errno == EINTR);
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
  if (r.yyin > 0) ::close(r.yyin);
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

// ---------------------------------------------------------------- options

// The -n value read as a decimal number from the start of its text; the
// rest of the text is ignored.
static int read_truncation(Ranfel& r, const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) trunc_error(r);
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) trunc_error(r);
  }
  if (negative || value == 0) trunc_error(r);
  return static_cast<int>(value);
}

static const char* missing_argument_message(char letter) {
  switch (letter) {
    case 'n': return "missing truncation parametrer";
    case 'M': case 'm': return "missing Ignore_file";
    case 'F': case 'f': return "missing workfile";
    case 'S': case 's': return "missing substitutions file";
  }
  return nullptr;
}

// Reads the options left to right; the last of -X, -n and -M sets the mode.
static void option_pass(Ranfel& r, int argc, char** argv, const char** subst_file) {
  r.Mode = 3;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (word[0] != '-') continue;
    char letter = word[1];
    if (letter == 'X' || letter == 'x') {
      r.Mode = 2;
      continue;
    }
    const char* missing = missing_argument_message(letter);
    if (!missing) fatal(r, "Unrecognised option");
    const char* argument = word + 2;
    if (!*argument) {
      if (i + 1 >= argc) fatal(r, missing);
      argument = argv[++i];
    }
    switch (letter) {
      case 'n':
        r.Mode = 4;
        r.Truncation = read_truncation(r, argument);
        break;
      case 'M': case 'm':
        r.Mode = 5;
        r.ignore_file_name = argument;
        break;
      case 'F': case 'f': r.workfile_name = argument; break;
      default: *subst_file = argument; break;
    }
  }
}

// ---------------------------------------------------------------- start

static int start_ignore_mode(Ranfel& r) {
  init_extract(r);
  if (r.Truncation == 0) fatal(r, "Cannot have -M option without -n option");
  r.yyin = try_r_open(r, r.ignore_file_name);
  yylex(r);
  return 0;
}

static int start_truncation_mode(Ranfel& r) {
  if (next_yyin(r)) yylex(r);
  return 0;
}

static int start_extraction_mode(Ranfel& r, const char* subst_file) {
  if (subst_file) fatal(r, "incompatible options: -s and -X");
  init_extract(r);
  if (!next_yyin(r)) return 0;
  yylex(r);
  sort_and_print(r);
  return 0;
}

static int start_substitution_mode(Ranfel& r, char** argv, const char* subst_file) {
  if (!subst_file) {
    if (argv[1][0] == '-') fatal(r, "Missing substitution file");
    subst_file = argv[1];
    r.next_arg = 2;
  }
  r.yyin = try_r_open(r, subst_file);
  init_ranfel(r);
  yylex(r);
  return 0;
}

static int run(Ranfel& r, int argc, char** argv) {
  if (argc < 2) {
    for (const char* line : usage_text) {
      out_write(r.out, r, line, std::strlen(line));
      out_char(r.out, r, '\n');
    }
    return 1;
  }
  const char* subst_file = nullptr;
  option_pass(r, argc, argv, &subst_file);
  if (r.workfile_name) {
    r.workfile = try_r_open(r, r.workfile_name);
  } else {
    r.next_arg = 1;
    r.arg_count = argc;
    r.arg_vector = argv;
  }
  switch (r.Mode) {
    case 5: return start_ignore_mode(r);
    case 4: return start_truncation_mode(r);
    case 2: return start_extraction_mode(r, subst_file);
    default: return start_substitution_mode(r, argv, subst_file);
  }
}

int ranfel_run(Ranfel& r, int argc, char** argv) {
  try {
    int status = run(r, argc, argv);
    out_flush(r);
    return status;
  } catch (const Fatal_exit& e) {
    return e.status;
  }
}

int ranfel_main(int argc, char** argv) {
  auto r = std::make_unique<Ranfel>();
  return ranfel_run(*r, argc, argv);
}

}  // namespace ranfel
