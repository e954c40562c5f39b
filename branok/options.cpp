// The command line: the option pass, the usage report, and pexit, the one
// way every run that fails comes to its end.
#include <cctype>
#include <climits>

#include "run_state.h"

namespace branok {

namespace {

const char* const bnk_name = "BRANOK ... ";
const char* const version = "v1.0";
const char* const log_file = "BRANOK.LOG";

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
  if (st.m->make_directory(st.site_dir)) return;
  st.emsgs = "\nUnable to create BRANOK web site directory - " + st.site_dir + "\n";
  pexit(st, 1);
}

// Whether -c stands among the flags: the flags of today's C (-h) are
// known only with it, wherever it stands.
bool modern_flag(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && std::tolower(static_cast<unsigned char>(argv[i][1])) == 'c') return true;
  return false;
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
}

}  // namespace

void console(RunState& st, std::string_view text) {
  st.m->console_write(text.data(), text.size());
}

void option_pass(RunState& st, int argc, char** argv) {
  if (argc < 2) {
    console(st, "\nThere are no option arguments.\n");
    use_err(st);
  }
  note_named_inputs(st, argc, argv);
  bool modern = modern_flag(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* entry = argv[i];
    if (entry[0] != '-') continue;
    int letter = std::tolower(static_cast<unsigned char>(entry[1]));
    if (letter == 'h' && modern) {
      take_site_dir(st, argc, argv, &i);
      continue;
    }
    switch (letter) {
      case 'c': st.do_modern = 1; break;
      case 'e': open_log(st); break;
      case 'g': st.ignore = 1; break;
      case 'i': st.do_includes = 1; break;
      case 'l': st.list_only = 1; break;
      case 'o': take_list_file(st, argc, argv, &i); break;
      case 'p': st.do_lprint = 1; break;
      case 'r': st.do_res_wds = 1; break;
      case 's': st.do_screen = 1; break;
      case 'w': take_width(st, argc, argv, &i); break;
      default:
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
