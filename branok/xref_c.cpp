// The cross-reference table of today (-c): every name whole, and its
// references by file: the file's path as the headings show it, then the
// line numbers within that file, files in the order they were listed.
//
//   count               : /home/you/src/main.c
//                           12   40   41
//                         /home/you/src/util.c
//                            3
//
// A name wider than its column stands on a row of its own.  Below 62
// columns the column narrows to 9, so that four numbers still fit at 31.
// Rows hold at most the margin plus one columns, a UTF-8 character counted
// as one and never split.
#include <algorithm>

#include "run_state.h"

namespace branok {

namespace {

constexpr int max_numbers = 10;  // line numbers on one row at most

inline bool counts_column(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

size_t columns(std::string_view s) { return count_columns(s.data(), s.size()); }

void write_row(RunState& st, std::string& row) {
  st.prt_line.swap(row);
  do_prints(st, 0);
  new_line(st);
  row.clear();
}

// Appends text to row, wrapping onto rows that begin with indent blanks
// once a row holds width columns; the rows filled are written.
void put_wrapped(RunState& st, std::string& row, std::string_view text, size_t indent,
                 size_t width) {
  size_t cols = columns(row);
  if (cols < width && columns(text) <= width - cols) {  // most often it fits
    row.append(text.data(), text.size());
    return;
  }
  for (size_t i = 0; i < text.size();) {
    if (cols >= width) {
      write_row(st, row);
      row.assign(indent, ' ');
      cols = indent;
    }
    // The characters that the row has room for, in one piece.
    size_t j = i;
    for (size_t room = width - cols; j < text.size() && room > 0; --room, ++cols) {
      ++j;
      while (j < text.size() && !counts_column(text[j])) ++j;
    }
    row.append(text.data() + i, j - i);
    i = j;
  }
}

// The listed file and its own line number of a run-wide line number.
std::pair<int, int> file_line(const RunState& st, int linum) {
  auto after = std::upper_bound(
      st.line_runs.begin(), st.line_runs.end(), linum,
      [](int n, const RunState::LineRun& r) { return n < r.linum; });
  if (after == st.line_runs.begin()) return {-1, linum};
  const RunState::LineRun& r = *(after - 1);
  return {r.file, r.edtnum + (linum - r.linum)};
}

void put_numbers(RunState& st, std::string& row, const std::vector<std::pair<int, int>>& refs,
                 size_t from, size_t to, size_t indent, size_t width) {
  row.assign(indent, ' ');
  int on_row = 0;
  for (size_t k = from; k < to; ++k) {
    char piece[24];
    size_t len = 0;
    if (on_row > 0) piece[len++] = ' ';
    len += put_decimal_right(piece + len, refs[k].second, 4);
    if (on_row == max_numbers || (on_row > 0 && row.size() + len > width)) {
      write_row(st, row);
      row.assign(indent, ' ');
      on_row = 0;
      len = put_decimal_right(piece, refs[k].second, 4);
    }
    row.append(piece, len);
    on_row++;
  }
  write_row(st, row);
}

}  // namespace

void print_entry_c(RunState& st, const id_blk& id) {
  size_t indent = st.maxcol >= 62 ? 22 : 11;
  size_t field = indent - 2;
  size_t width = static_cast<size_t>(st.maxcol) + 1;
  const std::string& name = whole_name(&id);
  std::string& row = st.xref_row;
  row.clear();
  size_t name_cols = columns(name);
  if (name_cols <= field) {
    row = name;
    row.append(field - name_cols, ' ');
    row += ": ";
  } else {
    put_wrapped(st, row, name, 0, width);
    write_row(st, row);
    row.assign(indent, ' ');
  }

  std::vector<std::pair<int, int>>& refs = st.xref_refs;  // listed file, line within it
  refs.clear();
  for (const rf_blk* b = id.top_lnk; b; b = b->next_rfb)
    for (int k = 0; k < b->ref_cnt; ++k) refs.push_back(file_line(st, b->ref_item[k]));
  auto by_file = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.first < b.first;
  };
  if (!std::is_sorted(refs.begin(), refs.end(), by_file))
    std::stable_sort(refs.begin(), refs.end(), by_file);
  if (refs.empty()) write_row(st, row);
  for (size_t from = 0; from < refs.size();) {
    size_t to = from;
    while (to < refs.size() && refs[to].first == refs[from].first) ++to;
    int file = refs[from].first;
    if (row.empty()) row.assign(indent, ' ');
    if (file >= 0 && static_cast<size_t>(file) < st.listed_paths.size())
      put_wrapped(st, row, st.listed_paths[static_cast<size_t>(file)], indent, width);
    write_row(st, row);
    put_numbers(st, row, refs, from, to, indent, width);
    from = to;
  }
}

}  // namespace branok
