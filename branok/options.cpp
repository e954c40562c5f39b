// The command line: the option pass, the usage report, and pexit, the one
// way every run that fails comes to its end.  With -c the command line is
// today's: names and flags in any order, -- before names that begin with a
// dash, one flag to an entry.  --help and --version answer in both modes.
#include <cctype>
#include <climits>
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

const char* const bnk_name = "BRANOK ... ";
const char* const version = "v1.0";
const char* const log_file = "BRANOK.LOG";

const char* const help_text =
    "Usage: branok <filename>... <flag(s)>\n"
    "       branok -c [<filename> | <flag>]... [-- <filename>...]\n"
    "\n"
    "Lists C sources with numbered lines and a table of their names with the\n"
    "lines they occur on.  @<file> names a queue file of input names.\n"
    "\n"
    "Flags: -c            = Read today's C; names and flags in any order\n"
    "       -e            = Write program data to log file BRANOK.LOG\n"
    "       -g            = Ignore missing files\n"
    "       -i            = Enable #include processing\n"
    "       -l            = Generate listing only - no xref\n"
    "       -o <outfile>  = Write output to named file\n"
    "       -p            = Write output to line printer /dev/lp0\n"
    "       -r            = Cross-reference reserved words\n"
    "       -s            = Write output to video screen\n"
    "       -w <width>    = Width of output page, 31 to 149; default = 78\n"
    "       -h <dir>      = With -c: write the listing as a web site in dir\n"
    "       -x <file>     = With -c: write every reference to file, one a\n"
    "                       line (- for standard output)\n"
    "       --help        = Show this text\n"
    "       --version     = Show the version\n"
    "\n"
    "At least one of -o, -p, -s, -h or -x is needed.  Without -c, flags follow\n"
    "all input file names and only the letter after the dash counts.\n";

const char* const version_text =
    "branok 1.1\n"
    "Copyright 2026 the branok and ranfel maintainers; MIT licence, no warranty.\n";

// The leading decimal number of text as the standard text-to-integer
// conversion reads it; a value beyond an int gives INT_MAX or INT_MIN.
long long leading_number(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value <= INT_MAX) value = value * 10 + (*text - '0');
    ++text;
  }
  return negative ? -value : value;
}

void open_log(RunState& st) {
  if (st.lgfile) {  // a later -e empties the log of an earlier one
    st.m->log_close(st.lgfile);
    st.lgfile = nullptr;
    st.log_on = 0;
  }
  // Not over an input of the run, nor over the open list file.
  if (!output_takes_input(st, log_file, st.lf_open ? &st.list_id : nullptr))
    st.lgfile = st.m->log_create(log_file);
  if (st.lgfile) {
    st.dir_names.forget();  // its directory has one name more
    st.log_on = 1;
    st.m->path_identity(log_file, &st.log_id);
    return;
  }
  st.emsgs = std::string("\nCannot open BRANOK log file...") + log_file + "\n";
  pexit(st, 9);  // no work was done: the run must not end as a success
}

void take_list_file(RunState& st, int argc, char** argv, int* i) {
  st.do_outfile = 1;
  if (*i + 1 >= argc || argv[*i + 1][0] == '-') {
    console(st, "\nInvalid -o option argument.\n");
    use_err(st);
  }
  ++*i;
  // A later -o replaces the list file of an earlier one once the new file
  // exists; when it cannot be created, the earlier one stays open and named.
  // Nothing has been written to a list file yet while the options are read.
  int earlier_fd = st.lf_open ? st.list_fd : -1;
  if (openlist(st, argv[*i]) != 0) pexit(st, 1);
  if (earlier_fd >= 0) st.m->file_close(earlier_fd);
  console(st, std::string("\n") + bnk_name + "  " + version + "\n");
  st.vline += 2;
}

// -h, with -c only: the directory of the web site, made at once.
void take_site_dir(RunState& st, int argc, char** argv, int* i) {
  if (*i + 1 >= argc || argv[*i + 1][0] == '-') {
    console(st, "\nInvalid -h option argument.\n");
    use_err(st);
  }
  ++*i;
  st.do_site = 1;
  st.site_dir = argv[*i];
  open_site(st);
  if (st.m->make_directory(st.site_dir)) return;
  st.emsgs = "\nUnable to create BRANOK web site directory - " + st.site_dir + "\n";
  pexit(st, 1);
}

void take_width(RunState& st, int argc, char** argv, int* i) {
  if (*i + 1 >= argc) use_err(st);
  ++*i;
  long long width = leading_number(argv[*i]);
  if (width <= 30 || width >= 150) {
    console(st, "\nInvalid -w option argument.\n");
    use_err(st);
  }
  st.maxcol = static_cast<int>(width);
  st.width_given = 1;
}

void take_export(RunState& st, int argc, char** argv, int* i) {
  if (*i + 1 >= argc || (argv[*i + 1][0] == '-' && std::strcmp(argv[*i + 1], "-") != 0)) {
    console(st, "\nInvalid -x option argument.\n");
    use_err(st);
  }
  ++*i;
  open_export(st, argv[*i]);
}

[[noreturn]] void reject_entry(RunState& st, const char* why, const char* entry) {
  console(st, std::string(why) + entry + "\n");
  use_err(st);
}

// The flags of the default mode; false for any other letter.
bool take_flag(RunState& st, int letter, int argc, char** argv, int* i) {
  switch (letter) {
    case 'c': st.do_modern = 1; break;
    case 'e': open_log(st); break;
    case 'g': st.ignore = 1; break;
    case 'i': st.do_includes = 1; break;
    case 'l': st.list_only = 1; break;
    case 'o': take_list_file(st, argc, argv, i); break;
    case 'p': st.do_lprint = 1; break;
    case 'r': st.do_res_wds = 1; break;
    case 's': st.do_screen = 1; break;
    case 'w': take_width(st, argc, argv, i); break;
    default: return false;
  }
  return true;
}

// With -c: every entry is a name or one flag, in any order; after -- every
// entry is a name.
// The letter of a flag entry of -c, 0 for an entry that is none.
int flag_letter_c(const char* entry) {
  if (std::strlen(entry) != 2) return 0;
  return std::tolower(static_cast<unsigned char>(entry[1]));
}

// Whether the entry after a flag of -c is its argument.
bool takes_next_c(int letter, const char* next) {
  if (letter == 'w') return true;
  if (letter == 'x') return next[0] != '-' || std::strcmp(next, "-") == 0;
  return (letter == 'o' || letter == 'h') && next[0] != '-';
}

// The input names, wherever they stand, known before any flag acts, so that
// no output is made over one of them.
void collect_names_c(RunState& st, int argc, char** argv) {
  bool names_only = false;
  for (int i = 1; i < argc; ++i) {
    const char* entry = argv[i];
    if (names_only || entry[0] != '-') {
      st.input_names.emplace_back(entry);
      note_named_input(st, entry);
    } else if (std::strcmp(entry, "--") == 0) {
      names_only = true;
    } else if (i + 1 < argc && takes_next_c(flag_letter_c(entry), argv[i + 1])) {
      ++i;
    }
  }
}

void option_pass_c(RunState& st, int argc, char** argv) {
  collect_names_c(st, argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* entry = argv[i];
    if (std::strcmp(entry, "--") == 0) break;
    if (entry[0] != '-') continue;
    if (std::strlen(entry) > 2 && entry[1] != '-')
      reject_entry(st, "\nOne flag to an entry, not ", entry);
    int letter = flag_letter_c(entry);
    if (letter == 'x') take_export(st, argc, argv, &i);
    else if (letter == 'h') take_site_dir(st, argc, argv, &i);
    else if (!take_flag(st, letter, argc, argv, &i))
      reject_entry(st, "\nUnrecognizable option argument: ", entry);
  }
  if (!st.do_outfile && !st.do_lprint && !st.do_screen && !st.do_site && st.export_name.empty()) {
    console(st, "\nAt least one output destination must be selected.\n");
    use_err(st);
  }
  if (st.do_screen && st.export_name == "-") {
    console(st, "\n-s and -x - both write to standard output.\n");
    use_err(st);
  }
}

}  // namespace

// Whether -c is among the flags: the letter after a dash counts, as the
// option pass of the default mode reads it, up to a -- entry.
bool modern_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* e = argv[i];
    if (e[0] != '-') continue;
    if (std::strcmp(e, "--") == 0) return false;
    int letter = std::tolower(static_cast<unsigned char>(e[1]));
    if (letter == 'c') return true;
    if (letter == 'w' || (letter == 'o' && i + 1 < argc && argv[i + 1][0] != '-')) ++i;
  }
  return false;
}

// --help and --version, whole entries before any --: the text on standard
// output; true when one was answered.
bool help_requested(RunState& st, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0) {
      console(st, help_text);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      console(st, version_text);
      return true;
    }
  }
  return false;
}

void console(RunState& st, std::string_view text) {
  st.m->console_write(text.data(), text.size());
}

void option_pass(RunState& st, int argc, char** argv) {
  if (argc < 2) {
    console(st, "\nThere are no option arguments.\n");
    use_err(st);
  }
  if (st.do_modern) {
    option_pass_c(st, argc, argv);
    return;
  }
  note_named_inputs(st, argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* entry = argv[i];
    if (entry[0] != '-') continue;
    if (!take_flag(st, std::tolower(static_cast<unsigned char>(entry[1])), argc, argv, &i)) {
      console(st, "\nUnrecognizable option argument.\n");
      use_err(st);
    }
  }
  if (!st.do_outfile && !st.do_lprint && !st.do_screen && !st.do_site) {
    console(st, "\nAt least one output destination must be selected.\n");
    use_err(st);
  }
}

void use_err(RunState& st) {
  if (st.do_modern) {
    console(st, std::string("\n") + help_text);
    pexit(st, 99);
  }
  console(st, std::string(bnk_name) + "  " + version + "\n\n");
  console(st,
          "\nBRANOK: Invalid parameter specification\n\n"
          "Usage: branok <filename>... <flag(s)>\n\n"
          "Flags: -e            = Write program data to log file\n"
          "       -g            = Ignore missing files\n"
          "       -i            = Enable #include processing\n"
          "       -l            = Generate listing only - no xref\n"
          "       -o <outfile>  = Write output to named file\n"
          "       -p            = Write output to line printer LPT1\n"
          "       -r            = Cross-reference reserved words\n"
          "       -s            = Write output to video screen\n"
          "       -w width      = Width of output page; default = 78\n");
  console(st, std::string(45, ' ') + "maximum = 150\n");
  console(st, "Flags MUST FOLLOW all input file names");
  pexit(st, 99);
}

void pexit(RunState& st, int xparm) {
  if (st.exiting) throw RunExit{st.exit_status};
  list_pending(st);  // the line read so far, as far as it was taken
  st.exiting = true;
  st.exit_status = xparm;
  console(st, st.emsgs);
  if (xparm < 100) logit(st, xparm);
  if (st.log_on) {
    do_print_xrefs(st);
    logit(st, 100);
  }
  close_files(st);
  throw RunExit{xparm};
}

// The message goes into emsgs through room taken at the start of the run,
// so that the exits for want of memory allocate nothing.
void pexit_with(RunState& st, int xparm, const char* message) {
  st.emsgs_room.assign(message);
  st.emsgs.swap(st.emsgs_room);
  pexit(st, xparm);
}

void close_files(RunState& st) {
  end_refs(st);
  if (st.lgfile) {
    st.m->log_close(st.lgfile);
    st.lgfile = nullptr;
    st.log_on = 0;
  }
  if (st.lf_open) {
    list_close(st);
    st.lf_open = 0;
  }
}

}  // namespace branok
