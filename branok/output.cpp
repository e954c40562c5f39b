// Output paging and destinations: every listed character and pending line
// goes to the list file, the screen and the printer as selected, cut into
// pages of 60 counted lines with a heading, numbered and wrapped at the margin.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "run_state.h"

namespace branok {

namespace {

constexpr size_t list_buffer_size = 1 << 16;

bool list_flush(RunState& st) {
  if (st.list_buf.empty()) return true;
  bool ok = st.m->file_write(st.list_fd, st.list_buf.data(), st.list_buf.size());
  st.list_buf.clear();
  return ok;
}

void position_next_row(RunState& st) {
  if (st.vline >= 24) {
    clr_scrn(st, st.base_row + 1, 24);
    st.vline++;
  }
  set_csr(st, st.vline, 0);
  st.vline++;
}

void show_progress(RunState& st) {
  if (st.linum % 60 == 1) {
    position_next_row(st);
    console(st, "\n<" + std::to_string(st.linum) + "> ");
  }
  console(st, ".");
  st.m->console_flush();
}

}  // namespace

// Bytes reach the list file only while it is open and no write has failed.
// The buffer never grows beyond the room it has.
bool list_write(RunState& st, const char* data, size_t len) {
  if (!st.lf_open || st.list_failed) return true;
  if (len > st.list_buf.capacity() - st.list_buf.size() && !list_flush(st)) return false;
  if (len > st.list_buf.capacity()) return st.m->file_write(st.list_fd, data, len);
  st.list_buf.append(data, len);
  return true;
}

bool list_close(RunState& st) {
  bool ok = st.list_failed || list_flush(st);
  ok = st.m->file_close(st.list_fd) && ok;
  st.list_fd = -1;
  return ok;
}

void echochar(RunState& st, int c) {
  char ch = static_cast<char>(c);
  if (st.do_outfile && !list_write(st, &ch, 1)) list_err(st, 1);
  if (st.do_screen) st.m->console_write(&ch, 1);
  if (st.do_lprint) {
    std::string one(1, ch);
    lprintr(st, one);
  }
}

void echo(RunState& st, int c) {
  if (!st.do_echo) return;
  echochar(st, c);
  if (c == '\n') {
    st.col = 11;
    return;
  }
  if (++st.col > st.maxcol) {
    st.col = 11;
    st.paglin++;
    echochar(st, '\n');
    // The continuation takes a screen row of its own, never the bottom row:
    // the line end after it would scroll the page header off the screen.
    if (st.do_screen && st.do_numbrs) position_next_row(st);
    else if (st.do_screen) st.vline++;
    for (int i = 0; i < 11; ++i) echochar(st, ' ');
  }
}

void do_prints(RunState& st, int pparm) {
  if (st.prt_line.empty()) return;
  if (st.do_outfile && !list_write(st, st.prt_line.data(), st.prt_line.size())) list_err(st, 3);
  if (st.do_screen) console(st, st.prt_line);
  else if (pparm) show_progress(st);
  if (st.do_lprint) lprintr(st, st.prt_line);
  st.prt_line.clear();
}

void new_line(RunState& st) {
  echo(st, '\n');
  if (++st.paglin >= 60) {
    print_header(st);
    return;
  }
  if (!st.do_numbrs) return;
  st.linum++;
  st.edtnum++;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%-4d %4d: ", st.linum, st.edtnum);
  st.prt_line = prefix;
  if (st.do_screen) position_next_row(st);
  do_prints(st, 1);
}

void print_header(RunState& st) {
  if (st.pagno++ != 0) {
    echo(st, '\n');
    echo(st, '\f');
  }
  // With -c the heading names the file being listed, a header too.
  const std::string& file =
      st.do_modern && !st.open_paths.empty() ? st.open_paths.back() : st.current_file;
  char page[16];
  std::snprintf(page, sizeof page, "%d", st.pagno);
  st.prt_line.assign("BRANOK ...   ").append(st.glbl_file).append("  ").append(file);
  st.prt_line.append("    ").append(st.pdate).append("  Page ").append(page);
  if (st.do_screen) {
    clr_scrn(st, st.base_row, 25);
    set_csr(st, st.vline, 0);
    st.vline++;
  }
  do_prints(st, 0);
  echo(st, '\n');
  st.paglin = 3;
  new_line(st);
}

int openlist(RunState& st, const std::string& lname) {
  int fd = ::open(lname.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    st.emsgs = "\nUnable to create BRANOK list file - " + lname + "\n";
    console(st, st.emsgs);
    st.vline += 2;
    return -1;
  }
  st.list_fd = fd;
  st.lf_open = 1;
  st.list_file = lname;
  return 0;
}

// Taken before the names of the headings change: the exit may print the
// table with them, and an exit for want of memory must find the room there.
void reserve_output(RunState& st, size_t glbl_len, size_t current_len) {
  size_t longest = std::max<size_t>(256, 64 + glbl_len + current_len);
  if (st.prt_line.capacity() < longest) st.prt_line.reserve(longest);
  if (st.list_buf.capacity() < list_buffer_size) st.list_buf.reserve(list_buffer_size);
}

void list_err(RunState& st, int parm) {
  bool first_failure = !st.list_failed;
  st.list_failed = true;  // nothing more is written to the list file
  if (st.exiting || !first_failure) return;
  st.emsgs = "\nWrite error <" + std::to_string(parm) + "> on BRANOK list output file - " +
             st.list_file + "\n";
  pexit(st, 8);
}

}  // namespace branok
