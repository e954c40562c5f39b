// The cross-reference table: every name of the alphabetic chains with the
// listing lines it occurs on, ten numbers (or what the margin allows) a line.
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

const char* const b22 = "                      ";

// The name field: at most 19 characters, left-aligned in 20, a colon and a blank.
size_t put_name_field(char* line, const id_blk& id) {
  size_t len = strnlen(id.id_name, 19);
  std::memcpy(line, id.id_name, len);
  std::memset(line + len, ' ', 20 - len);
  line[20] = ':';
  line[21] = ' ';
  return 22;
}

// A line of the entry is made in line and goes out through prt_line, as
// do_prints and new_line write it; straight into the list-file block when
// that is the one destination and the line stays on its page.
void print_line(RunState& st, const char* line, size_t len) {
  if (list_only_destination(st) && st.do_echo && st.paglin + 1 < 60 &&
      len + 1 < list_block_fill - st.list_used) {
    std::memcpy(st.list_block + st.list_used, line, len);
    st.list_block[st.list_used + len] = '\n';
    st.list_used += len + 1;
    st.col = 11;
    st.paglin++;
    return;
  }
  st.prt_line.assign(line, len);
  do_prints(st, 0);
  new_line(st);
}

// linum_width: the number of digits of the last line number handed out,
// the width a line keeps free for one more number. A line holds at most
// the margin (149) and one number past it.
void print_entry(RunState& st, const id_blk& id, size_t linum_width) {
  char line[256];
  size_t len = put_name_field(line, id);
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
    len += put_decimal_right(line + len, pref, 4);  // "%4d "
    line[len++] = ' ';
    if (len + linum_width > static_cast<size_t>(st.maxcol) || ++line_cnt == st.maxrefs) {
      print_line(st, line, len);
      std::memcpy(line, b22, 22);
      len = 22;
      line_cnt = 0;
    }
  }
  print_line(st, line, len);
}

}  // namespace

void do_print_xrefs(RunState& st) {
  console(st, "\nWriting Cross Reference Table... Please Wait...\n");
  st.do_numbrs = 0;
  if (st.do_modern) {
    release_grown_slots(st);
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
