// The substituter's driver: the usage and help texts, the option pass, the
// checks of the inputs before any is read, the start of each mode, the end
// of an edit in place and the one catch of a run's fatal exit.
#include "rn_main.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "lexyy.h"
#include "rn_hash.h"
#include "rn_inplace.h"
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

static const char version_text[] = "ranfel 1.0\n";

static const char help_text[] =
    "Usage: ranfel [-c] subst_file source_file...     substitute names and strings\n"
    "       ranfel [-c] -S subst_file source_file...\n"
    "       ranfel [-c] -X source_file...              report the names and strings\n"
    "       ranfel [-c] -nLENGTH [-M ignore_file] source_file...   truncate names\n"
    "\n"
    "  -S FILE    the substitution file of old and new names (else the first word)\n"
    "  -X         extract the names and strings of the sources into a sorted report\n"
    "  -n N       cut identifiers to N characters\n"
    "  -M FILE    the names that truncation leaves whole (with -n)\n"
    "  -F FILE    a work file that names the source files\n"
    "  -c         read the sources as today's C (ISO C17, UTF-8 names)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "With -c, also:\n"
    "  -i         change each source in place (substitution and truncation);\n"
    "             a source that does not change is not touched\n"
    "  -b SUFFIX  with -i, keep each changed source under its name plus SUFFIX\n"
    "  -d         change nothing: write a unified diff of what -i would change\n"
    "  -          the source is standard input (so is no source at all)\n"
    "\n"
    "The product goes to standard output, messages to the standard error\n"
    "stream; every error ends with status 1.  man ranfel has the whole story.\n";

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

static const char* missing_argument_message(const Ranfel& r, char letter) {
  switch (letter) {
    case 'n': return "missing truncation parametrer";
    case 'M': case 'm': return "missing Ignore_file";
    case 'F': case 'f': return "missing workfile";
    case 'S': case 's': return "missing substitutions file";
    case 'b': return r.Cmode ? "missing backup suffix after -b" : nullptr;
  }
  return nullptr;
}

static bool is_c_word(const char* word) { return word[0] == '-' && (word[1] == 'c' || word[1] == 'C'); }

// -c anywhere among the words that are not arguments of options.
static bool has_c_word(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (is_c_word(word)) return true;
    if (word[0] == '-' && word[1] && std::strchr("FfMmSsnb", word[1]) && !word[2]) ++i;
  }
  return false;
}

// An option that only -c knows: -i, -d and the source "-".  True when the
// word was one.
static bool c_option(Ranfel& r, const char* word) {
  if (!r.Cmode) return false;
  if (std::strcmp(word, "-i") == 0) {
    r.in_place = 1;
    return true;
  }
  if (std::strcmp(word, "-d") == 0) {
    r.dry_run = 1;
    return true;
  }
  return std::strcmp(word, "-") == 0;
}

// With -c the message names the word.
[[noreturn]] static void unrecognised(Ranfel& r, const char* word) {
  if (r.Cmode) fatal1(r, "Unrecognised option %s (ranfel --help lists the options)", word);
  fatal(r, "Unrecognised option");
}

struct Help_shown {};  // --help or --version: the run ends with status 0

// Reads the options left to right; the last of -X, -n and -M sets the mode.
static void option_pass(Ranfel& r, int argc, char** argv, const char** subst_file) {
  r.Mode = 3;
  r.Cmode = has_c_word(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (word[0] != '-') continue;
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0) {
      const char* text = word[2] == 'h' ? help_text : version_text;
      out_write(r, text, std::strlen(text));
      throw Help_shown{};
    }
    char letter = word[1];
    if (letter == 'X' || letter == 'x') {
      r.Mode = 2;
      continue;
    }
    if (letter == 'c' || letter == 'C') continue;  // today's C; the rest of the word is not examined
    if (c_option(r, word)) continue;
    const char* missing = missing_argument_message(r, letter);
    if (!missing) unrecognised(r, word);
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
      case 'b': r.backup_suffix = argument; break;
      default: *subst_file = argument; break;
    }
  }
}

// ---------------------------------------------------------------- checks

// -i, -d and -b: what they need of the command line.
static void check_edit_options(Ranfel& r) {
  if (r.backup_suffix && !r.in_place && !r.dry_run) fatal(r, "-b needs -i");
  if (!r.in_place && !r.dry_run) return;
  const char* option = r.dry_run ? "-d" : "-i";
  if (r.Mode == 2) fatal1(r, "incompatible options: %s and -X", option);
  if (r.workfile >= 0) return;
  std::vector<const char*> sources = source_words(r);
  if (sources.empty()) fatal1(r, "%s needs a source file", option);
  for (const char* s : sources)
    if (is_stdin_word(r, s)) fatal1(r, "%s cannot change standard input", option);
}

// Standard output must be none of the inputs named on the command line (nor
// the work file); the work file's names are checked as they are opened.
static void check_output_is_no_input(Ranfel& r, const char* first_input) {
  File_info in;
  auto check = [&](const char* name) {
    if (name && r.host->info_of(name, &in)) check_not_output(r, in, name);
  };
  check(first_input);
  if (r.workfile >= 0) {
    if (r.host->info(r.workfile, &in)) check_not_output(r, in, r.workfile_name);
    return;
  }
  for (const char* s : source_words(r)) {
    if (!is_stdin_word(r, s))
      check(s);
    else if (r.host->info(r.host->stdin_handle(), &in))
      check_not_output(r, in, s);
  }
}

// Before the first input is read: the edit options, and standard output
// against the inputs.  -d makes a dry run of -i.
static void check_inputs(Ranfel& r, const char* first_input) {
  check_edit_options(r);
  if (r.dry_run) r.in_place = 0;
  check_output_is_no_input(r, first_input);
}

// ---------------------------------------------------------------- start

static int start_ignore_mode(Ranfel& r) {
  init_extract(r);
  if (r.Truncation == 0) fatal(r, "Cannot have -M option without -n option");
  check_inputs(r, r.ignore_file_name);
  open_named_input(r, r.ignore_file_name);
  yylex(r);
  return 0;
}

static int start_truncation_mode(Ranfel& r) {
  check_inputs(r, nullptr);
  if (next_yyin(r)) yylex(r);
  return 0;
}

static int start_extraction_mode(Ranfel& r, const char* subst_file) {
  if (subst_file) fatal(r, "incompatible options: -s and -X");
  check_inputs(r, nullptr);
  init_extract(r);
  if (!next_yyin(r)) return 0;
  yylex(r);
  sort_and_print(r);
  return 0;
}

// The words before the first that may name the substitution file: -c and
// the options that only -c knows (-i, -d, -b and its suffix).
static int first_plain_word(int argc, char** argv) {
  int first = 1;
  while (first < argc) {
    const char* w = argv[first];
    if (is_c_word(w) || std::strcmp(w, "-i") == 0 || std::strcmp(w, "-d") == 0)
      ++first;
    else if (w[0] == '-' && w[1] == 'b')
      first += w[2] ? 1 : 2;
    else
      break;
  }
  return first < argc ? first : argc;
}

// Without -S the first word names the substitution file; -c and its options
// before it are passed over.
static int start_substitution_mode(Ranfel& r, int argc, char** argv, const char* subst_file) {
  if (!subst_file) {
    int first = r.Cmode ? first_plain_word(argc, argv) : 1;
    if (first == argc || argv[first][0] == '-') fatal(r, "Missing substitution file");
    subst_file = argv[first];
    r.next_arg = first + 1;
  }
  check_inputs(r, subst_file);
  open_named_input(r, subst_file);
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
// A failed write to the standard error stream makes the status 1.
int ranfel_run(Ranfel& r, int argc, char** argv) {
  try {
    int status = run(r, argc, argv);
    bool editing = r.in_place || r.dry_run;
    if (editing) commit_edits(r);
    out_flush(r);
    flush_warnings(r);
    if (editing) summarise_edits(r);
    return r.out.err_failed ? 1 : status;
  } catch (const Help_shown&) {
    out_flush(r);
    return 0;
  } catch (const Fatal_exit& e) {
    discard_edits(r);
    return e.status;
  } catch (const std::bad_alloc&) {
    discard_edits(r);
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
