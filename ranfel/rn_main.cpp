// The substituter's driver: the usage text, the option pass, the start of
// each mode and the one catch of a run's fatal exit.
#include "rn_main.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "lexyy.h"
#include "rn_hash.h"
#include "rn_input.h"
#include "rn_xtrct.h"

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

// ---------------------------------------------------------------- options

static void trunc_error(Ranfel& r) { fatal(r, "argument after -n should be positive integer"); }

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
    if (letter == 'c' || letter == 'C') {  // today's C; the rest of the word is not examined
      r.Cmode = 1;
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

static bool is_c_word(const char* word) { return word[0] == '-' && (word[1] == 'c' || word[1] == 'C'); }

// Without -S the first word names the substitution file; -c words before
// it are passed over.
static int start_substitution_mode(Ranfel& r, int argc, char** argv, const char* subst_file) {
  if (!subst_file) {
    int first = 1;
    while (first < argc && is_c_word(argv[first])) ++first;
    if (first == argc || argv[first][0] == '-') fatal(r, "Missing substitution file");
    subst_file = argv[first];
    r.next_arg = first + 1;
  }
  r.yyin = try_r_open(r, subst_file);
  init_ranfel(r);
  yylex(r);
  return 0;
}

static int run(Ranfel& r, int argc, char** argv) {
  if (argc < 2) {
    for (const char* line : usage_text) {
      out_write(r, line, std::strlen(line));
      out_char(r, '\n');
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
    default: return start_substitution_mode(r, argc, argv, subst_file);
  }
}

// A failed allocation anywhere in the run ends it as a failed table
// allocation does; the handler allocates nothing.
int ranfel_run(Ranfel& r, int argc, char** argv) {
  try {
    int status = run(r, argc, argv);
    out_flush(r);
    flush_warnings(r);
    return status;
  } catch (const Fatal_exit& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return report_fatal(r, "out of memory");
  }
}

int ranfel_main(int argc, char** argv) {
  std::unique_ptr<Ranfel> r(new (std::nothrow) Ranfel);
  if (!r) {
    static const char message[] = "out of memory\n";
    posix_host().write_all(2, message, sizeof message - 1);
    return 1;
  }
  return ranfel_run(*r, argc, argv);
}

}  // namespace ranfel
