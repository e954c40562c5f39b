// The diagnostic log: with -e, a record of the waiting message, an
// identification number and the run state at chosen moments of the run.
// A record is written straight to the log's stream and takes no memory of
// its own, so that the exit for want of memory can still write it.  A write
// that fails ends the run as a failed write to the list file does.
#include <cstdio>

#include "run_state.h"

namespace branok {

namespace {

// Names and messages are written whole, NUL bytes and per-cent signs included.
void put(FILE* f, const std::string& text) { std::fwrite(text.data(), 1, text.size(), f); }

void put_line(FILE* f, const char* label, const std::string& value) {
  std::fputs(label, f);
  put(f, value);
  std::fputc('\n', f);
}

}  // namespace

void logit(RunState& st, int parm) {
  if (!st.log_on || st.log_failed) return;
  FILE* f = st.lgfile;
  put(f, st.emsgs);
  st.emsgs.clear();
  std::fprintf(f, "BRANOK program data...ID# %d\n", parm);
  std::fprintf(f, "sizesof  id_blk = %zu; rf_blk = %zu; alpha_hdr = %zu\n", sizeof(id_blk),
               sizeof(rf_blk), sizeof(alpha_hdr));
  std::fprintf(f, "id_blk count - %d; rf_blk count %d\n", st.id_count, st.rf_count);
  std::fprintf(f, "Line nbr - %d; Edit line nbr - %d\n", st.linum, st.edtnum);
  std::fprintf(f, "Page nbr - %d; Unique id cnt - %d; Alpha cnt - %d\n", st.pagno, st.id_cnt,
               st.al_count);
  std::fprintf(f, "Nbr of conflict hits - %d; File level - %d\n", st.hash_hits, st.file_level);
  std::fprintf(f, "Page line counter - %d; Right col margin - %d\n", st.paglin, st.maxcol);
  put_line(f, "Active file - ", st.current_file);
  put_line(f, "List file - ", st.list_file);
  put_line(f, "Gbl file - ", st.glbl_file);
  std::fputs("wdrive:dir:fname.ext ", f);
  put(f, st.wdrive);
  put(f, st.wdir);
  put(f, st.wfname);
  put_line(f, "", st.wext);
  for (int i = 0; i < 4; ++i) {
    std::fprintf(f, "adrive%d:dir%d ", i + 1, i + 1);
    put(f, st.adrive[i]);
    put_line(f, "", st.adir[i]);
  }
  std::fprintf(f, "qfl_open %d; lf_open %d; infl_open %d; do_res_wds %d; ignore %d\n", st.qfl_open,
               st.lf_open, st.infl_open, st.do_res_wds, st.ignore);
  std::fprintf(f, "do_outfile %d; do_screen %d; list_only %d; do_includes %d; log_on %d\n",
               st.do_outfile, st.do_screen, st.list_only, st.do_includes, st.log_on);
  std::fprintf(f, "do_lprint %d; do_numbrs %d; qfirst %d; file_queue %d\n", st.do_lprint,
               st.do_numbrs, st.qfirst, st.file_queue);
  if (std::ferror(f)) log_err(st, parm);
}

// parm is the record whose writing failed (999 also for the closing); the
// exit that follows writes nothing more to the log, and a failure met in
// an exit already running does not start another.
void log_err(RunState& st, int parm) {
  bool first_failure = !st.log_failed;
  st.log_failed = true;
  if (st.exiting || !first_failure) return;
  char id[12];
  std::snprintf(id, sizeof id, "%d", parm);
  st.emsgs = std::string("\nWrite error <") + id + "> on BRANOK log file - BRANOK.LOG\n";
  pexit(st, 8);
}

}  // namespace branok
