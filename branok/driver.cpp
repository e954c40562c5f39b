// The run driver: date stamp, start-up directory, title, the walk over the
// input names of the command line and of queue files, the report and the
// summary.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "run_state.h"

namespace branok {

namespace {

const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A working directory that cannot be named (it was removed) leaves the
// directory part empty: names are then opened relative to it, as given,
// and shown as given, never looked for from the root.
void record_startup_directory(RunState& st) {
  std::string dir = st.m->working_directory();
  if (!dir.empty()) dir += "/";
  reserve_output(st, st.glbl_file.size(), dir.size());
  st.current_file = std::move(dir);
  split_path(st.current_file, &st.ddrive, &st.ddir, &st.xfname, &st.xext);
}

void write_title(RunState& st) {
  clr_scrn(st, 0, st.screen_rows);
  set_csr(st, st.vline, 0);
  st.vline++;
  console(st, std::string("BRANOK ... ") + "   " + st.pdate + "\n");
  st.vline++;
}

bool starts_with(const std::string& s, char c) { return !s.empty() && s[0] == c; }

// The entries after the program name up to the first flag, and the names of
// the queue files among them.
void input_loop(RunState& st, int argc, char** argv) {
  int next_entry = 1;
  for (;;) {
    if (!st.file_queue) {
      if (next_entry >= argc) return;
      reserve_output(st, std::strlen(argv[next_entry]), st.current_file.size());
      st.glbl_file = argv[next_entry++];
      split_path(st.glbl_file, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
    } else {
      int queued = get_fqueue(st, st.glbl_file);
      if (queued == -1) pexit(st, 2);
      if (queued == -3 && !st.ignore) pexit(st, 3);  // not read to its end
      if (!st.file_queue) continue;  // used up: the entry after the @ entry
    }
    if (starts_with(st.glbl_file, '@')) {
      st.file_queue = 1;
      st.glbl_file.erase(0, 1);
      if (starts_with(st.wfname, '@')) st.wfname.erase(0, 1);
      continue;
    }
    if (starts_with(st.glbl_file, '-')) return;
    if (proc_file(st, 0) == -1 && !st.ignore) pexit(st, 3);
  }
}

// With -c the names of the command line, queue files among them, in their
// order, whatever they begin with.
void input_loop_c(RunState& st) {
  for (const std::string& name : st.input_names) {
    reserve_output(st, name.size(), st.current_file.size());
    st.glbl_file = name;
    split_path(st.glbl_file, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
    if (!starts_with(st.glbl_file, '@')) {
      if (proc_file(st, 0) == -1 && !st.ignore) pexit(st, 3);
      continue;
    }
    st.file_queue = 1;
    st.glbl_file.erase(0, 1);
    for (;;) {
      int queued = get_fqueue(st, st.glbl_file);
      if (queued == -1) pexit(st, 2);
      if (queued == -3 && !st.ignore) pexit(st, 3);  // not read to its end
      if (!st.file_queue) break;
      if (proc_file(st, 0) == -1 && !st.ignore) pexit(st, 3);
    }
  }
}

std::string summary(const RunState& st) {
  std::string text = "\nAllowable Symbols: " + std::to_string(allowable_symbols(st)) +
                     "\nUnique    Symbols: " + std::to_string(st.id_cnt) + "\n";
  if (st.headers_passed > 0)
    text += "Headers passed over: " + std::to_string(st.headers_passed) + "\n";
  return text;
}

void close_list_file(RunState& st) {
  new_line(st);
  std::string text = summary(st);
  bool ok = list_write(st, text.data(), text.size());
  ok = list_close(st) && ok;
  st.lf_open = 0;
  if (!ok) {
    st.emsgs = "\nWrite error <3> on BRANOK list output file - " + st.list_file + "\n";
    pexit(st, 8);
  }
}

// Memory has run out where no message was prepared: the run ends through
// the exit with status 7, or, when it ran out in the exit itself, with the
// exit's status once the files it had still to close are closed.
int exit_for_memory(RunState& st) {
  try {
    if (!st.exiting) pexit_with(st, 7, "\nOut of memory\n");
  } catch (const RunExit&) {
  } catch (const std::bad_alloc&) {
  }
  close_files(st);
  return st.exit_status;
}

}  // namespace

// The year counts from 1900, as the first versions wrote it, or with -c whole.
std::string format_pdate(const DosDate& dt, bool full_year) {
  char buf[64];
  std::snprintf(buf, sizeof buf, full_year ? "%s %u/%02u/%04u" : "%s %u/%02u/%02u",
                days[dt.dayofweek % 7], dt.month, dt.day, full_year ? dt.year : dt.year - 1900);
  return buf;
}

int run_branok(RunState& st, int argc, char** argv) {
  // The web site, where it is written beside the table, is waited for on
  // every way out.
  struct SiteEnd {
    RunState& st;
    ~SiteEnd() { end_web_site(st); }
  } site_end{st};
  try {
    // Room for the exit, taken before anything can need it.
    st.emsgs_room.reserve(64);
    reserve_output(st, 0, 0);
    if (help_requested(st, argc, argv)) {
      st.m->console_flush();
      return 0;
    }
    st.do_modern = modern_requested(argc, argv);
    st.dt = st.m->today();
    st.pdate = format_pdate(st.dt, st.do_modern);
    option_pass(st, argc, argv);
    record_startup_directory(st);
    if (st.do_modern && st.do_screen) screen_size(st);
    write_title(st);
    st.id_vector = {};
    st.alpha_vector = {};
    st.linum = 0;
    if (st.do_modern) input_loop_c(st);
    else input_loop(st, argc, argv);
    end_refs(st);
    if (st.do_site) begin_web_site(st);
    if (!st.list_only) {
      st.glbl_file.clear();
      do_print_xrefs(st);
      console(st, summary(st));
    }
    if (st.do_site) write_web_site(st);
    if (st.do_outfile) close_list_file(st);
    if (st.log_on) {
      logit(st, 999);
      bool closed = st.m->log_close(st.lgfile);
      st.lgfile = nullptr;
      if (!closed) {
        st.log_on = 0;
        log_err(st, 999);
      }
    }
    st.m->console_flush();
    return 0;
  } catch (const RunExit& e) {
    st.m->console_flush();
    return e.status;
  } catch (const std::bad_alloc&) {
  }
  int status = exit_for_memory(st);
  st.m->console_flush();
  return status;
}

namespace {

// The run state of a program whose run has ended, held for good where a
// leak checker sees it.
RunState* volatile ended_run = nullptr;

// What the end of the run state does, but for the table: the consumers of
// references go and the files still open are closed.
void release_all_but_table(RunState& st) {
  st.ref_sinks.clear();
  st.export_sink = nullptr;
  if (st.lgfile) st.m->log_close(st.lgfile);
  st.lgfile = nullptr;
  if (st.list_fd >= 0) st.m->file_close(st.list_fd);
  st.list_fd = -1;
}

}  // namespace

// The run state holds the table and the list-file block: it is taken from
// the heap, where running short is a failure to report, rather than from a
// stack that might not grow. When the program ends with the run, its table
// is left to the system, which takes it back at once.
int branok_main(int argc, char** argv, Machine& machine, bool program_ends) {
  std::unique_ptr<RunState> st(new (std::nothrow) RunState(machine));
  if (!st) {
    static const char message[] = "\nOut of memory\n";
    machine.console_write(message, sizeof message - 1);
    machine.console_flush();
    return 7;
  }
  int status = run_branok(*st, argc, argv);
  if (program_ends) {
    release_all_but_table(*st);
    ended_run = st.release();
  }
  return status;
}

}  // namespace branok
