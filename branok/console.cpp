// Printer and console control: the printer with its not-ready dialogue,
// cursor placement, blanking screen rows, and the wait.
#include "run_state.h"

namespace branok {

namespace {

bool printer_ready(RunState& st) {
  int status = st.m->printer_status();
  return !(status & (prn_timeout | prn_io_error | prn_out_of_paper)) &&
         (status & prn_selected) && (status & prn_not_busy);
}

// Asks what to do with a printer that is not ready; true when the text is
// to be printed all the same.
bool printer_dialogue(RunState& st) {
  st.m->discard_input();
  console(st, "\nPrinter not ready...\n");
  console(st, "\nPress 'Q' to quit - ZOVA will not be printed\n");
  if (st.list_file.empty()) console(st, "              'D' to redirect to 'BRANOK.LST' disk file\n");
  console(st, "               'R' to retry the printer.\n");
  int key = st.m->read_key();
  if (key < 0) key = 'Q';  // no keyboard left: stop asking
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  if (key == 'Q') {
    st.do_lprint = 0;
    return false;
  }
  if (key == 'D' && st.list_file.empty()) {
    if (openlist(st, "BRANOK.LST") == 0) {
      st.do_outfile = 1;
      st.do_lprint = 0;
      return false;
    }
    logit(st, 103);
  }
  return true;
}

}  // namespace

void lprintr(RunState& st, std::string& buffer) {
  if (!printer_ready(st)) {
    pause(st, 1000);
    if (!printer_ready(st) && !printer_dialogue(st)) return;
  }
  for (char c : buffer) st.m->printer_output(static_cast<unsigned char>(c));
  buffer.clear();
}

void set_csr(RunState& st, int vrow, int vcol) { st.m->set_cursor(vrow, vcol); }

// Blanks rows crow to crow + nrows, as far as the screen reaches; the rows
// above crow and the cursor stay as they were.
void clr_scrn(RunState& st, int crow, int nrows) {
  int last = crow + nrows;
  int last_row = st.screen_rows - 1;
  st.m->blank_rows(crow, last < last_row ? last : last_row);
  st.vline = st.base_row;
}

// Waits until the clock has moved on by mcount milliseconds, sleeping; a
// clock that does not move while we sleep ends the wait after one sleep.
void pause(RunState& st, long mcount) {
  long until = st.m->clock_ms() + mcount;
  for (long now = st.m->clock_ms(); now < until;) {
    st.m->sleep_ms(until - now);
    long later = st.m->clock_ms();
    if (later <= now) return;
    now = later;
  }
}

}  // namespace branok
