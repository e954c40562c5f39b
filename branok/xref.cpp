// The cross-reference table: every name of the alphabetic chains with the
// listing lines it occurs on, ten numbers (or what the margin allows) a line.
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

const char* const b22 = "                      ";

// The name field: at most 19 characters, left-aligned in 20, a colon and a blank.
void put_name_field(std::string& line, const id_blk& id) {
  size_t len = strnlen(id.id_name, 19);
  line.assign(id.id_name, len);
  line.append(20 - len, ' ');
  line += ": ";
}

// linum_width: the number of digits of the last line number handed out,
// the width a line keeps free for one more number.
void print_entry(RunState& st, const id_blk& id, size_t linum_width) {
  put_name_field(st.prt_line, id);
  const rf_blk* ptb_ptr = id.top_lnk;
  int prf_cnt = 0;
  int line_cnt = 0;
  for (;;) {
    if (prf_cnt == 5) {
      prf_cnt = 0;
      ptb_ptr = ptb_ptr->next_rfb;
    }
    if (!ptb_ptr) break;
    int pref = ptb_ptr->ref_item[prf_cnt++];
    if (pref == 0) break;
    char wk_line[24];  // "%4d "
    size_t len = put_decimal_right(wk_line, pref, 4);
    wk_line[len++] = ' ';
    st.prt_line.append(wk_line, len);
    if (st.prt_line.size() + linum_width > static_cast<size_t>(st.maxcol) ||
        ++line_cnt == st.maxrefs) {
      do_prints(st, 0);
      new_line(st);
      st.prt_line = b22;
      line_cnt = 0;
    }
  }
  do_prints(st, 0);
  new_line(st);
}

}  // namespace

void do_print_xrefs(RunState& st) {
  console(st, "\nWriting Cross Reference Table... Please Wait...\n");
  st.do_numbrs = 0;
  if (st.do_modern) {
    link_grown_chains(st);
    st.line_owed = 0;  // an exit met within a file: the line owed never comes
  }
  print_header(st);
  char digits[12];
  size_t linum_width = put_decimal(digits, st.linum);
  for (const alpha_hdr& chain : st.alpha_vector)
    for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk) {
      if (st.do_modern) print_entry_c(st, *id);
      else print_entry(st, *id, linum_width);
    }
  echo(st, '\n');
  echo(st, '\f');
}

}  // namespace branok
