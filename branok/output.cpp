// Output paging and destinations: every listed character and pending line
// goes to the list file, the screen and the printer as selected, cut into
// pages of 60 counted lines with a heading, numbered and wrapped at the margin.
// With -c a row counts a UTF-8 character as one column and never splits it,
// and a line is numbered only when its first byte comes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

bool list_active(const RunState& st) { return st.lf_open && !st.list_failed; }

bool list_flush(RunState& st) {
  if (st.list_used == 0) return true;
  bool ok = st.m->file_write(st.list_fd, st.list_block, st.list_used);
  st.list_used = 0;
  return ok;
}

// Bytes a run of characters may add to the list-file block before the one
// that fills it; none of them fills it while the list file takes nothing.
size_t list_room(const RunState& st) {
  if (!st.do_outfile || !list_active(st)) return SIZE_MAX;
  return list_block_fill - st.list_used;
}

// The list file's share of a character (where 1) or a pending line (where
// 3): copied into the block, or through list_write when it fills the block.
inline void list_put(RunState& st, const char* text, size_t len, int where) {
  if (!st.do_outfile || !list_active(st)) return;
  if (len < list_block_fill - st.list_used) {
    std::memcpy(st.list_block + st.list_used, text, len);
    st.list_used += len;
  } else if (!list_write(st, text, len)) {
    list_err(st, where);
  }
}

void position_next_row(RunState& st) {
  if (st.vline >= st.screen_rows - 1) {
    clr_scrn(st, st.base_row + 1, st.screen_rows - 1);
    st.vline++;
  }
  set_csr(st, st.vline, 0);
  st.vline++;
}

void show_progress(RunState& st) {
  if (static_cast<unsigned>(st.linum) % 60 == 1) {
    position_next_row(st);
    char marker[32] = "\n<";
    size_t len = 2 + put_decimal(marker + 2, st.linum);
    marker[len++] = '>';
    marker[len++] = ' ';
    st.m->console_write_paced(marker, len);
  }
  st.m->console_mark('.');
}

void put_chars(RunState& st, const char* text, size_t len);

// The continuation row after a character that passed the margin: a line end
// and 11 blanks under the line-number prefix.
void wrap_row(RunState& st) {
  st.col = 11;
  st.paglin++;
  echochar(st, '\n');
  // The continuation takes a screen row of its own, never the bottom row:
  // the line end after it would scroll the page header off the screen.
  if (st.do_screen && st.do_numbrs) position_next_row(st);
  else if (st.do_screen) st.vline++;
  if (st.do_lprint) {  // the printer is asked about every character
    for (int i = 0; i < 11; ++i) echochar(st, ' ');
    return;
  }
  put_chars(st, "           ", 11);
}

// Characters that stay on the current row, to the list file and the screen
// (the printer takes them one at a time). The character that fills the
// list-file block goes on its own, as echochar sends it, so that a failed
// write stops the run at the same character whatever the run's length.
void put_chars(RunState& st, const char* text, size_t len) {
  while (len > 0) {
    size_t room = list_room(st);
    size_t part = len < room ? len : room - 1;
    if (part > 0) {
      if (st.do_outfile && list_active(st)) {
        std::memcpy(st.list_block + st.list_used, text, part);
        st.list_used += part;
      }
      if (st.do_screen) st.m->console_write_paced(text, part);
    }
    if (part < len) {
      echochar(st, static_cast<unsigned char>(text[part]));
      ++part;
    }
    text += part;
    len -= part;
  }
}

// A byte that begins a character: every byte but the continuation bytes of
// UTF-8 (128 to 191).
inline bool counts_column(unsigned char c) { return (c & 0xC0) != 0x80; }

}  // namespace

// Eight bytes at a step: a continuation byte has its top bit set and the
// next one clear.
size_t count_columns(const char* text, size_t len) {
  size_t n = len, i = 0;
  for (; len - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text + i, sizeof w);
    std::uint64_t continuation = w & ~(w << 1) & 0x8080808080808080ull;
    if (continuation) n -= static_cast<size_t>(__builtin_popcountll(continuation));
  }
  for (; i < len; ++i) n -= !counts_column(static_cast<unsigned char>(text[i]));
  return n;
}

namespace {

void pay_line(RunState& st);

// With -c: row by row, a UTF-8 character one column, the wrap before the
// character that would stand past the margin.
void echo_rows_c(RunState& st, const char* text, size_t len) {
  if (st.do_lprint) {  // the printer is asked about every character
    for (size_t i = 0; i < len; ++i) echo(st, static_cast<unsigned char>(text[i]));
    return;
  }
  while (len > 0) {
    size_t room = st.col <= st.maxcol ? static_cast<size_t>(st.maxcol + 1 - st.col) : 0;
    size_t i = 0, counted = 0;
    for (; i < len; ++i) {
      if (counts_column(static_cast<unsigned char>(text[i]))) {
        if (counted == room) break;
        ++counted;
      }
    }
    if (i > 0) put_chars(st, text, i);
    st.col += static_cast<int>(counted);
    text += i;
    len -= i;
    if (len > 0) wrap_row(st);
  }
}

}  // namespace

size_t put_decimal(char* out, int n) { return put_decimal_right(out, n, 0); }

namespace {

const char pairs[] =
    "00010203040506070809101112131415161718192021222324"
    "25262728293031323334353637383940414243444546474849"
    "50515253545556575859606162636465666768697071727374"
    "75767778798081828384858687888990919293949596979899";

}  // namespace

namespace {

// "%4d" of every number below 10000, made when the program is built.
struct FourColumns {
  char text[10000][4];
};

constexpr FourColumns make_four_columns() {
  FourColumns t{};
  for (int n = 0; n < 10000; ++n) {
    int v = n;
    for (int i = 3; i >= 0; --i) {
      t.text[n][i] = v > 0 || i == 3 ? static_cast<char>('0' + v % 10) : ' ';
      v /= 10;
    }
  }
  return t;
}

constexpr FourColumns four_columns = make_four_columns();

}  // namespace

// A number below 100000 in four or five columns is put together from the
// table (a blank with its bit 0x10 set is the digit zero); any other goes
// digit pair by digit pair from the right.
size_t put_decimal_right(char* out, int n, size_t width) {
  if (n >= 0 && n < 100000 && (width == 4 || width == 5)) {
    if (n < 10000) {
      if (width == 5) *out++ = ' ';
      std::memcpy(out, four_columns.text[n], 4);
      return width;
    }
    std::uint32_t low;
    std::memcpy(&low, four_columns.text[n % 10000], 4);
    low |= 0x10101010u;  // its blanks become zeros
    out[0] = static_cast<char>('0' + n / 10000);
    std::memcpy(out + 1, &low, 4);
    return 5;
  }
  unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  size_t len = n < 0 ? 2 : 1;
  static const unsigned powers[] = {10,      100,      1000,      10000,     100000,
                                    1000000, 10000000, 100000000, 1000000000};
  for (unsigned power : powers) {
    if (magnitude < power) break;
    ++len;
  }
  size_t pad = len < width ? width - len : 0;
  if (pad > 0) std::memset(out, ' ', pad);
  char* p = out + pad + len;
  while (magnitude >= 100) {
    unsigned pair = magnitude % 100;
    magnitude /= 100;
    *--p = pairs[2 * pair + 1];
    *--p = pairs[2 * pair];
  }
  if (magnitude >= 10) {
    *--p = pairs[2 * magnitude + 1];
    *--p = pairs[2 * magnitude];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (n < 0) *--p = '-';
  return pad + len;
}

// Bytes reach the list file only while it is open and no write has failed;
// they go out once a block's worth waits.
bool list_write(RunState& st, const char* data, size_t len) {
  if (!list_active(st)) return true;
  if (len > list_block_size - st.list_used) {
    // More than the block holds: what waits, then the text itself.
    bool ok = list_flush(st);
    return st.m->file_write(st.list_fd, data, len) && ok;
  }
  std::memcpy(st.list_block + st.list_used, data, len);
  st.list_used += len;
  if (st.list_used < list_block_fill) return true;
  return list_flush(st);
}

bool list_close(RunState& st) {
  bool ok = st.list_failed || list_flush(st);
  st.list_used = 0;
  ok = st.m->file_close(st.list_fd) && ok;
  st.list_fd = -1;
  return ok;
}

void echochar(RunState& st, int c) {
  char ch = static_cast<char>(c);
  list_put(st, &ch, 1, 1);
  if (st.do_screen) st.m->console_write_paced(&ch, 1);
  if (st.do_lprint) {
    std::string one(1, ch);
    lprintr(st, one);
  }
}

void echo(RunState& st, int c) {
  if (!st.do_echo) return;
  if (st.do_modern) {
    if (st.line_owed) pay_line(st);
    if (c == '\n') {
      echochar(st, c);
      st.col = 11;
      return;
    }
    bool counts = counts_column(static_cast<unsigned char>(c));
    if (counts && st.col > st.maxcol) wrap_row(st);
    echochar(st, c);
    if (counts) st.col++;
    return;
  }
  echochar(st, c);
  if (c == '\n') {
    st.col = 11;
    return;
  }
  if (++st.col > st.maxcol) wrap_row(st);
}

// Row by row, wrapping at the margin, for echo_run.
void echo_rows(RunState& st, const char* text, size_t len) {
  if (!st.do_echo) return;
  if (st.do_modern) {
    if (st.line_owed) pay_line(st);
    echo_rows_c(st, text, len);
    return;
  }
  if (st.do_lprint) {  // the printer is asked about every character
    for (size_t i = 0; i < len; ++i) echo(st, static_cast<unsigned char>(text[i]));
    return;
  }
  while (len > 0) {
    size_t room = st.col < st.maxcol ? static_cast<size_t>(st.maxcol - st.col) + 1 : 1;
    if (len < room) {
      put_chars(st, text, len);
      st.col += static_cast<int>(len);
      return;
    }
    put_chars(st, text, room);
    st.col += static_cast<int>(room);
    wrap_row(st);
    text += room;
    len -= room;
  }
}

// The same as echo for each character of text in turn (none of them a line
// end), with the row's characters sent to each destination as one block.
void echo_run(RunState& st, const char* text, size_t len) {
  if (st.line_owed && st.do_echo) pay_line(st);
  // The common case: the run stays on the row and goes to the list file only.
  if (st.do_outfile && !st.do_screen && !st.do_lprint && st.do_echo && list_active(st) &&
      st.col + len <= static_cast<size_t>(st.maxcol) && len < list_block_fill - st.list_used) {
    std::memcpy(st.list_block + st.list_used, text, len);
    st.list_used += len;
    st.col += static_cast<int>(st.do_modern ? count_columns(text, len) : len);
    return;
  }
  echo_rows(st, text, len);
}

namespace {

// A pending line to the list file and the screen, or the progress display;
// the printer, which takes prt_line itself, is the caller's.
void print_text(RunState& st, const char* text, size_t len, int pparm) {
  list_put(st, text, len, 3);
  if (st.do_screen) st.m->console_write_paced(text, len);
  else if (pparm) show_progress(st);
}

}  // namespace

void do_prints(RunState& st, int pparm) {
  if (st.prt_line.empty()) return;
  print_text(st, st.prt_line.data(), st.prt_line.size(), pparm);
  if (st.do_lprint) lprintr(st, st.prt_line);
  st.prt_line.clear();
}

namespace {

// Adds one to the number that ends at f + width, blanks before it; false
// when its digits are all nines (it needs one more place).
bool count_on(char* f, size_t width) {
  for (size_t i = width; i-- > 0;) {
    if (f[i] == ' ') {
      f[i] = '1';
      return true;
    }
    if (f[i] != '9') {
      f[i]++;
      return true;
    }
    f[i] = '0';
  }
  return false;
}

// "%-4d %4d: " with the run's and the file's line numbers, in st.prefix.
void format_prefix(RunState& st) {
  st.prefix_linum = st.linum;
  st.prefix_edtnum = st.edtnum;
  char* p = st.prefix;
  size_t len = put_decimal(p, st.linum);
  st.prefix_linum_digits = len;
  while (len < 4) p[len++] = ' ';
  p[len++] = ' ';
  len += put_decimal_right(p + len, st.edtnum, 4);
  p[len++] = ':';
  p[len++] = ' ';
  st.prefix_len = len;
}

// The same, counted on from the last prefix where it stands while each
// number is one more than there and keeps its width.
void count_on_prefix(RunState& st) {
  size_t edt_at = std::max<size_t>(st.prefix_linum_digits, 4) + 1;
  bool counted = count_on(st.prefix, st.prefix_linum_digits) &&
                 count_on(st.prefix + edt_at, st.prefix_len - 2 - edt_at);
  if (counted) {
    st.prefix_linum = st.linum;
    st.prefix_edtnum = st.edtnum;
  } else {
    format_prefix(st);
  }
}

// Most often both numbers are one more than in the last prefix and neither
// ends in a nine there.
inline void line_prefix(RunState& st) {
  if (st.linum == st.prefix_linum + 1 && st.edtnum == st.prefix_edtnum + 1 && st.linum > 1 &&
      st.edtnum > 1) {
    char& linum_last = st.prefix[st.prefix_linum_digits - 1];
    char& edtnum_last = st.prefix[st.prefix_len - 3];
    if (linum_last != '9' && edtnum_last != '9') {
      ++linum_last;
      ++edtnum_last;
      st.prefix_linum = st.linum;
      st.prefix_edtnum = st.edtnum;
      return;
    }
    count_on_prefix(st);
    return;
  }
  format_prefix(st);
}

// The prefix of the next numbered line.
void number_line(RunState& st) {
  st.linum++;
  st.edtnum++;
  line_prefix(st);
  const char* prefix = st.prefix;
  size_t len = st.prefix_len;
  if (st.do_screen) position_next_row(st);
  if (st.do_lprint) {
    st.prt_line.assign(prefix, len);
    do_prints(st, 1);
    return;
  }
  // Without the printer the prefix need not wait in prt_line.
  st.prt_line.clear();
  print_text(st, prefix, len, 1);
  if (st.do_modern) {  // which file's line this is, for the table
    bool same = !st.line_runs.empty() && st.line_runs.back().file == st.listing_file &&
                st.linum - st.line_runs.back().linum == st.edtnum - st.line_runs.back().edtnum;
    if (!same) st.line_runs.push_back({st.linum, st.listing_file, st.edtnum});
  }
}

// With -c: the owed line begins, on a new page when the last one is full.
void pay_line(RunState& st) {
  st.line_owed = 0;
  if (st.paglin >= 60) {
    print_header(st);
    st.line_owed = 0;  // the heading's empty line owes the line that begins now
  }
  number_line(st);
}

}  // namespace

void new_line(RunState& st) {
  if (st.do_modern && st.do_numbrs) {
    if (st.line_owed) pay_line(st);
    if (st.do_echo && list_only_destination(st) && st.list_used + 1 < list_block_fill) {
      st.list_block[st.list_used++] = '\n';  // as echo writes it
      st.col = 11;
    } else {
      echo(st, '\n');
    }
    st.paglin++;
    st.line_owed = 1;
    return;
  }
  echo(st, '\n');
  if (++st.paglin >= 60) {
    print_header(st);
    return;
  }
  if (!st.do_numbrs) return;
  number_line(st);
}

// The rows of a listed line in the list file alone: its characters, cut
// into rows at the margin as echo cuts them, the line end and the next
// line's prefix, while they stay on the page and below the block's fill.
// False when any of that does not hold.
bool list_line_rows(RunState& st, const char* text, size_t len) {
  if (!list_only_destination(st) || !st.do_echo || !st.do_numbrs || st.do_modern) return false;
  size_t maxcol = static_cast<size_t>(st.maxcol);
  size_t col = static_cast<size_t>(st.col);
  size_t room = col < maxcol ? maxcol - col + 1 : 1;  // characters before the first wrap
  size_t row = maxcol - 10;                            // characters of a continuation row
  size_t wraps = len < room ? 0 : 1 + (len - room) / row;
  if (st.paglin + static_cast<int>(wraps) + 1 >= 60 ||
      len + 12 * wraps + 1 + sizeof st.prefix >= list_block_fill - st.list_used)
    return false;
  static const char continuation[] = "\n           ";  // a line end and 11 blanks
  char* out = st.list_block + st.list_used;
  size_t first = wraps ? room : len;
  std::memcpy(out, text, first);
  out += first;
  if (wraps) {
    text += first;
    size_t rest = len - first;
    for (;;) {
      std::memcpy(out, continuation, 12);
      out += 12;
      if (rest < row) break;
      std::memcpy(out, text, row);
      out += row;
      text += row;
      rest -= row;
    }
    std::memcpy(out, text, rest);
    out += rest;
  }
  *out++ = '\n';
  st.col = 11;
  st.paglin += static_cast<int>(wraps) + 1;
  st.linum++;
  st.edtnum++;
  line_prefix(st);
  std::memcpy(out, st.prefix, sizeof st.prefix);  // the block has room beyond
  out += st.prefix_len;
  st.list_used = static_cast<size_t>(out - st.list_block);
  show_progress(st);
  return true;
}

void list_line(RunState& st, const char* text, size_t len) {
  if (list_line_rows(st, text, len)) return;
  if (len > 0) echo_run(st, text, len);
  new_line(st);
}

void print_header(RunState& st) {
  if (st.pagno++ != 0) {
    echo(st, '\n');
    echo(st, '\f');
  }
  // With -c the heading names the file being listed, a header too.
  const std::string& file =
      st.do_modern && !st.open_paths.empty() ? st.open_paths.back() : st.current_file;
  char page[12];
  size_t page_len = put_decimal(page, st.pagno);
  st.prt_line.assign("BRANOK ...   ").append(st.glbl_file).append("  ").append(file);
  st.prt_line.append("    ").append(st.pdate).append("  Page ").append(page, page_len);
  if (st.do_screen && st.do_modern) screen_size(st);
  if (st.do_screen) {
    clr_scrn(st, st.base_row, st.screen_rows);
    set_csr(st, st.vline, 0);
    st.vline++;
  }
  do_prints(st, 0);
  echo(st, '\n');
  st.paglin = 3;
  new_line(st);
}

// With -c the screen is the terminal's: its rows, and unless -w was given
// its columns for the margin, looked at again for every page.
void screen_size(RunState& st) {
  int rows = 0, cols = 0;
  if (!st.m->terminal_size(&rows, &cols)) return;
  st.screen_rows = std::max(rows, 3);
  if (!st.width_given) st.maxcol = std::min(std::max(cols - 1, 31), 149);
}

// A name that is an input of the run, or the open log, is not created:
// it fails as a file that cannot be created.
int openlist(RunState& st, const std::string& lname) {
  bool taken = output_takes_input(st, lname, st.log_on ? &st.log_id : nullptr);
  int fd = taken ? -1 : st.m->file_create(lname);
  if (fd < 0) {
    st.emsgs = "\nUnable to create BRANOK list file - " + lname + "\n";
    console(st, st.emsgs);
    st.vline += 2;
    return -1;
  }
  st.dir_names.forget();  // its directory has one name more
  st.list_fd = fd;
  st.lf_open = 1;
  st.list_file = lname;
  st.m->path_identity(lname, &st.list_id);
  return 0;
}

// Taken before the names of the headings change: the exit may print the
// table with them, and an exit for want of memory must find the room there.
void reserve_output(RunState& st, size_t glbl_len, size_t current_len) {
  size_t longest = std::max<size_t>(256, 64 + glbl_len + current_len);
  if (st.prt_line.capacity() < longest) st.prt_line.reserve(longest);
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
