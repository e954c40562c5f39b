// Source files: finding and opening an input file, and running it through
// the tokenizer into the symbol table, following its includes with -i.
#include <algorithm>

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
  std::unique_ptr<TextFile> f = open_input(st, st.work_name, &found);
  if (f) st.work_name = found;
  return f;
}

bool holds(const std::vector<FileId>& files, const TextFile& f) {
  return std::find(files.begin(), files.end(), f.id()) != files.end();
}

// The alternate directories in their order of search: the four numbered
// ones that are set, then those added with -c.
std::unique_ptr<TextFile> try_alternates(RunState& st, const std::string& dir) {
  std::unique_ptr<TextFile> f;
  for (int i = 0; i < 4 && !f; ++i)
    if (!st.adrive[i].empty() || !st.adir[i].empty())
      f = try_location(st, st.adrive[i], st.adir[i] + dir);
  for (size_t i = 0; i < st.more_dirs.size() && !f; ++i)
    f = try_location(st, st.more_dirs[i].first, st.more_dirs[i].second + dir);
  return f;
}

// The search's end, found or not: the name shown in headings, and the
// location of the last attempt.
std::unique_ptr<TextFile> end_search(RunState& st, std::unique_ptr<TextFile> f) {
  if (st.wext.compare(0, 2, ".h") != 0) {
    reserve_output(st, st.glbl_file.size(), st.work_name.size());
    st.current_file = st.work_name;
  } else if (st.do_modern) {
    reserve_output(st, st.glbl_file.size(), std::max(st.current_file.size(), st.work_name.size()));
  }
  if (!f) {
    st.wdrive.clear();
    st.wdir.clear();
  }
  return f;
}

std::string directory_of(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? "" : path.substr(0, sep + 1);
}

bool is_absolute(const std::string& dir) { return !dir.empty() && (dir[0] == '/' || dir[0] == '\\'); }

// With -c an include is looked for in the including file's directory (a
// quoted name only), then in the start-up and the alternate directories,
// whether or not the name has a directory part of its own.
std::unique_ptr<TextFile> open_include_c(RunState& st, int kind) {
  std::string drive = st.wdrive, dir = st.wdir;
  std::unique_ptr<TextFile> f;
  if (is_absolute(dir)) {
    f = try_location(st, drive, dir);
  } else {
    if (kind == c_include_quoted && !st.open_paths.empty())
      f = try_location(st, "", directory_of(st.open_paths.back()) + dir);
    if (!f) f = try_location(st, st.ddrive, st.ddir + dir);
    if (!f) f = try_alternates(st, dir);
  }
  return end_search(st, std::move(f));
}

void not_found(RunState& st) {
  st.emsgs = "\nUnable to open input file: " + st.work_name + "\n";
  console(st, st.emsgs);
  st.vline += 2;
  logit(st, 101);
}

}  // namespace

// A file that could not be read to its end has been listed as far as it
// was read; from here on it counts as an input that was not found.
void not_read(RunState& st, const std::string& path) {
  st.emsgs = "\nUnable to read input file: " + path + "\n";
  console(st, st.emsgs);
  st.vline += 2;
  logit(st, 101);
}

namespace {

void read_tokens(RunState& st, TextFile& file);
void read_tokens_c(RunState& st, TextFile& file);

// Lists an open file and records its names.  A top-level file starts a
// page; with -c a nested file starts a line of its own, numbered 1.  False
// when the file could not be read to its end (its message shown).
bool list_file(RunState& st, std::unique_ptr<TextFile> file, bool top_level) {
  st.infl_open = 1;
  st.open_sources.push_back(file->id());
  st.open_paths.push_back(st.work_name);
  if (st.do_modern) st.listed_files.push_back(file->id());
  if (st.do_site) st.site_paths.push_back(st.work_name);
  if (top_level) {
    print_header(st);
  } else if (st.do_modern) {
    st.edtnum = 0;
    new_line(st);
  }
  st.file_level++;
  if (st.do_modern) read_tokens_c(st, *file);
  else read_tokens(st, *file);
  st.file_level--;
  st.open_sources.pop_back();
  std::string path = std::move(st.open_paths.back());
  st.open_paths.pop_back();
  bool read_whole = !file->read_failed();
  file.reset();
  st.infl_open = 0;
  if (!read_whole) not_read(st, path);
  return read_whole;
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

// With -c and -i: the nested file of an include directive, listed once in
// the run.  An include that is not followed (its file not found, being
// read, or listed before) leaves the directive an ordinary line.
void follow_include_c(RunState& st, const std::string& name, int kind, int directive_line) {
  int directive_edtnum = st.edtnum;
  split_path(name, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
  std::unique_ptr<TextFile> file = open_include_c(st, kind);
  if (!file) not_found(st);
  else if (!holds(st.listed_files, *file)) list_file(st, std::move(file), false);
  st.edtnum = directive_edtnum;
  put_token(st, name, directive_line);
}

void read_tokens(RunState& st, TextFile& file) {
  std::string token;
  int length = 0, eof = 0, line = 0;
  while (!eof) {
    if (!get_token(st, file, token, &length, &eof, 0, &line)) continue;
    if (!check_for_resword(st, token)) continue;
    if (token == "#include") handle_include(st, token, file);
    else put_token(st, token, line);
  }
}

void read_tokens_c(RunState& st, TextFile& file) {
  CScan scan;
  std::string token;
  int eof = 0, line = 0;
  while (!eof) {
    int kind = get_token_c(st, file, scan, token, &eof, &line);
    if (kind == c_name) {
      if (check_for_resword_c(st, token)) put_token(st, token, line);
    } else if (kind != c_none && st.do_includes) {
      follow_include_c(st, token, kind, line);
    }
  }
}

// Which existing file a path opens as an input, the letter-case fallback
// included.
bool input_identity(RunState& st, const std::string& path, FileId* id) {
  if (st.m->path_identity(path, id)) return true;
  std::string found = path.empty() ? "" : find_any_case(*st.m, path);
  return !found.empty() && st.m->path_identity(found, id);
}

bool is_open_output(const RunState& st, const FileId& id) {
  return (st.lf_open && id == st.list_id) || (st.log_on && id == st.log_id);
}

}  // namespace

// The entries before the first flag: input names, as the start-up
// directory (the working directory) holds them, and queue files, by their
// names as written.
void note_named_inputs(RunState& st, int argc, char** argv) {
  for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
    std::string path = argv[i];
    if (path[0] == '@') {
      path.erase(0, 1);
    } else {
      std::string drive, dir, fname, ext;
      split_path(path, &drive, &dir, &fname, &ext);
      path = compose_path(drive, dir, fname, ext);
    }
    FileId id;
    if (input_identity(st, path, &id)) st.named_inputs.push_back(id);
  }
}

// Whether creating an output at path would empty an input that the command
// line names, or the other output, open at other_output.
bool output_takes_input(RunState& st, const std::string& path, const FileId* other_output) {
  FileId id;
  if (!st.m->path_identity(path, &id)) return false;
  if (other_output && id == *other_output) return true;
  return std::find(st.named_inputs.begin(), st.named_inputs.end(), id) != st.named_inputs.end();
}

// An input file that is the open list file or the open log is not read: it
// is handled as a file that does not exist.
std::unique_ptr<TextFile> open_input(RunState& st, const std::string& path, std::string* found) {
  std::unique_ptr<TextFile> f = TextFile::open(*st.m, path, found);
  if (f && is_open_output(st, f->id())) f.reset();
  return f;
}

std::unique_ptr<TextFile> open_rfile(RunState& st) {
  std::unique_ptr<TextFile> f;
  if (!st.wdir.empty()) {
    f = try_location(st, st.wdrive, st.wdir);
  } else {
    f = try_location(st, st.ddrive, st.ddir);
    if (!f) f = try_alternates(st, "");
  }
  return end_search(st, std::move(f));
}

int proc_file(RunState& st, int incnum) {
  st.edtnum = 0;
  std::unique_ptr<TextFile> file = open_rfile(st);
  if (!file) {
    not_found(st);
    return -1;
  }
  if (holds(st.open_sources, *file)) return -1;  // an include cycle is not followed
  if (!list_file(st, std::move(file), st.file_level == 0)) return -1;
  return incnum;
}

}  // namespace branok
