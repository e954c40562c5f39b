// Source files: finding and opening an input file, and running it through
// the tokenizer into the symbol table, following its includes with -i.
#include "run_state.h"

namespace branok {

namespace {

std::unique_ptr<TextFile> try_location(RunState& st, const std::string& drive,
                                       const std::string& dir) {
  st.wdrive = drive;
  st.wdir = dir;
  st.work_name = compose_path(drive, dir, st.wfname, st.wext);
  if (static_cast<int>(st.open_sources.size()) >= max_open_sources) return nullptr;
  std::string found;
  std::unique_ptr<TextFile> f = TextFile::open(*st.m, st.work_name, &found);
  if (f) st.work_name = found;
  return f;
}

bool is_being_read(const RunState& st, const TextFile& f) {
  for (const FileId& open : st.open_sources)
    if (open == f.id()) return true;
  return false;
}

// An include directive: its name, and with -i the nested file.
void handle_include(RunState& st, std::string& token, TextFile& file) {
  st.do_echo = 0;
  get_include_fileid(st, token, file, 0);
  st.do_echo = 1;
  if (!st.do_includes) return;
  int directive_line = st.linum;
  int directive_edtnum = st.edtnum;
  new_line(st);
  split_path(token, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
  proc_file(st, st.edtnum);
  st.edtnum = directive_edtnum;  // the next line of this file is numbered on from the directive
  put_token(st, token, directive_line);
}

}  // namespace

std::unique_ptr<TextFile> open_rfile(RunState& st) {
  std::unique_ptr<TextFile> f;
  if (!st.wdir.empty()) {
    f = try_location(st, st.wdrive, st.wdir);
  } else {
    f = try_location(st, st.ddrive, st.ddir);
    for (int i = 0; i < 4 && !f; ++i)
      if (!st.adrive[i].empty() || !st.adir[i].empty())
        f = try_location(st, st.adrive[i], st.adir[i]);
  }
  if (st.wext.compare(0, 2, ".h") != 0) {
    reserve_output(st, st.glbl_file.size(), st.work_name.size());
    st.current_file = st.work_name;
  }
  if (!f) {
    st.wdrive.clear();
    st.wdir.clear();
  }
  return f;
}

int proc_file(RunState& st, int incnum) {
  st.edtnum = 0;
  std::unique_ptr<TextFile> file = open_rfile(st);
  if (!file) {
    st.emsgs = "\nUnable to open input file: " + st.work_name + "\n";
    console(st, st.emsgs);
    st.vline += 2;
    logit(st, 101);
    return -1;
  }
  if (is_being_read(st, *file)) return -1;  // an include cycle is not followed
  st.infl_open = 1;
  if (st.file_level == 0) print_header(st);
  st.file_level++;
  st.open_sources.push_back(file->id());

  std::string token;
  int length = 0, eof = 0, line = 0;
  while (!eof) {
    if (!get_token(st, *file, token, &length, &eof, 0, &line)) continue;
    if (!check_for_resword(st, token)) continue;
    if (token == "#include") handle_include(st, token, *file);
    else put_token(st, token, line);
  }

  st.file_level--;
  st.open_sources.pop_back();
  file.reset();
  st.infl_open = 0;
  return incnum;
}

}  // namespace branok
