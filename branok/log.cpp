// The diagnostic log: with -e, a record of the waiting message, an
// identification number and the run state at chosen moments of the run.
#include "run_state.h"

namespace branok {

namespace {

constexpr size_t log_buffer_size = 4096;

void put(std::string* f, const std::string& text) { f->append(text); }

// The log's writes are not checked: it is a record for the developer.
void log_flush(RunState& st) {
  if (!st.log_buf.empty()) st.m->file_write(st.log_fd, st.log_buf.data(), st.log_buf.size());
  st.log_buf.clear();
}

std::string n(int v) { return std::to_string(v); }

}  // namespace

void logit(RunState& st, int parm) {
  if (!st.log_on) return;
  std::string* f = &st.log_buf;
  put(f, st.emsgs);
  st.emsgs.clear();
  put(f, "BRANOK program data...ID# " + n(parm) + "\n");
  put(f, "sizesof  id_blk = " + n(sizeof(id_blk)) + "; rf_blk = " + n(sizeof(rf_blk)) +
             "; alpha_hdr = " + n(sizeof(alpha_hdr)) + "\n");
  put(f, "id_blk count - " + n(st.id_count) + "; rf_blk count " + n(st.rf_count) + "\n");
  put(f, "Line nbr - " + n(st.linum) + "; Edit line nbr - " + n(st.edtnum) + "\n");
  put(f, "Page nbr - " + n(st.pagno) + "; Unique id cnt - " + n(st.id_cnt) + "; Alpha cnt - " +
             n(st.al_count) + "\n");
  put(f, "Nbr of conflict hits - " + n(st.hash_hits) + "; File level - " + n(st.file_level) + "\n");
  put(f, "Page line counter - " + n(st.paglin) + "; Right col margin - " + n(st.maxcol) + "\n");
  put(f, "Active file - " + st.current_file + "\n");
  put(f, "List file - " + st.list_file + "\n");
  put(f, "Gbl file - " + st.glbl_file + "\n");
  put(f, "wdrive:dir:fname.ext " + st.wdrive + st.wdir + st.wfname + st.wext + "\n");
  for (int i = 0; i < 4; ++i)
    put(f, "adrive" + n(i + 1) + ":dir" + n(i + 1) + " " + st.adrive[i] + st.adir[i] + "\n");
  put(f, "qfl_open " + n(st.qfl_open) + "; lf_open " + n(st.lf_open) + "; infl_open " +
             n(st.infl_open) + "; do_res_wds " + n(st.do_res_wds) + "; ignore " + n(st.ignore) + "\n");
  put(f, "do_outfile " + n(st.do_outfile) + "; do_screen " + n(st.do_screen) + "; list_only " +
             n(st.list_only) + "; do_includes " + n(st.do_includes) + "; log_on " + n(st.log_on) + "\n");
  put(f, "do_lprint " + n(st.do_lprint) + "; do_numbrs " + n(st.do_numbrs) + "; qfirst " +
             n(st.qfirst) + "; file_queue " + n(st.file_queue) + "\n");
  if (st.log_buf.size() >= log_buffer_size) log_flush(st);
}

void log_close(RunState& st) {
  log_flush(st);
  st.m->file_close(st.log_fd);
  st.log_fd = -1;
}

}  // namespace branok
