// Source files: finding and opening an input file, and running it through
// the tokenizer into the symbol table, following its includes with -i.
#include <algorithm>
#include <cstring>

#include "file_refs.h"
#include "reader.h"
#include "run_state.h"

namespace branok {

namespace {

// strip: how many leading characters of dir are the start-up directory that
// the lister put there itself.
std::unique_ptr<TextFile> try_location(RunState& st, const std::string& drive,
                                       const std::string& dir, size_t strip = 0) {
  st.wdrive = drive;
  st.wdir = dir;
  st.work_name = compose_path(drive, dir, st.wfname, st.wext);
  st.work_strip = strip;
  if (st.collect_tried) st.tried.push_back(st.work_name);
  if (static_cast<int>(st.open_sources.size()) >= max_open_sources) return nullptr;
  std::string found;
  std::unique_ptr<TextFile> f = open_input(st, st.work_name, &found);
  if (f) st.work_name = found;
  return f;
}

size_t startup_strip(const RunState& st) { return st.ddir.size(); }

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
      f = try_location(st, "", directory_of(st.open_paths.back()) + dir, st.open_strips.back());
    if (!f) f = try_location(st, st.ddrive, st.ddir + dir, startup_strip(st));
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
void read_tokens_c(RunState& st, TextFile& file, int index);

// The path of the file being read, relative where it was found through a
// relative name.
std::string current_relative(const RunState& st) {
  return st.open_paths.back().substr(std::min(st.open_strips.back(), st.open_paths.back().size()));
}

// Lists an open file and records its names.  A top-level file starts a
// page; with -c a nested file starts a line of its own, numbered 1, and
// the line after it is the including file's own again.  parent and
// include_line: the including file's index and the directive's line.
// False when the file could not be read to its end (its message shown).
bool list_file(RunState& st, std::unique_ptr<TextFile> file, bool top_level, int parent = -1,
               int include_line = 0) {
  st.infl_open = 1;
  st.open_sources.push_back(file->id());
  st.open_paths.push_back(st.work_name);
  st.open_strips.push_back(st.work_strip);
  int index = -1;
  int outer = st.listing_file;
  if (st.do_modern) {
    st.listed_index.emplace(file->id(), static_cast<int>(st.listed_files.size()));
    st.listed_files.push_back(file->id());
    index = begin_listed_file(st, st.work_name, current_relative(st), parent, include_line);
    st.listing_file = index;
  }
  if (top_level) {
    print_header(st);
  } else if (st.do_modern) {
    st.edtnum = 0;
    if (!st.line_owed) new_line(st);
  }
  st.file_level++;
  if (st.do_modern) read_tokens_c(st, *file, index);
  else read_tokens(st, *file);
  st.file_level--;
  if (st.do_modern) {
    if (top_level) st.line_owed = 0;  // the line after the last line end never comes
    else if (!st.line_owed) new_line(st);
    st.listing_file = outer;
  }
  st.open_sources.pop_back();
  std::string path = std::move(st.open_paths.back());
  st.open_paths.pop_back();
  st.open_strips.pop_back();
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

// With -c: an include whose file is not found.  A bracketed one (a system
// header) is passed over quietly, counted for the summary and recorded in
// the log; a quoted one is reported with where it stands and every path
// tried.
void include_not_found(RunState& st, const std::string& name, int kind, int line) {
  std::string where = current_relative(st) + ":" + std::to_string(line);
  if (kind == c_include_bracketed) {
    st.headers_passed++;
    if (st.log_on) {
      st.emsgs = "\nHeader not found: <" + name + "> (included at " + where + ")\n";
      logit(st, 104);
    }
    return;
  }
  std::string tried;
  for (const std::string& path : st.tried) tried += (tried.empty() ? "" : ", ") + path;
  st.emsgs = "\nUnable to open input file: " + name + " (included at " + where + "; tried " +
             tried + ")\n";
  console(st, st.emsgs);
  st.vline += 2;
  logit(st, 101);
}

// With -c and -i, at the end of the directive's line: the nested file of an
// include directive, listed once in the run.  An include that is not
// followed (its file not found, being read, or listed before) leaves the
// directive an ordinary line.
void follow_include_c(RunState& st, const std::string& name, int kind, int line, int parent,
                      FileRefs* refs) {
  int directive_edtnum = st.edtnum;
  split_path(name, &st.wdrive, &st.wdir, &st.wfname, &st.wext);
  st.collect_tried = kind == c_include_quoted;
  st.tried.clear();
  std::unique_ptr<TextFile> file = open_include_c(st, kind);
  st.collect_tried = false;
  int included = -1;
  if (!file) {
    include_not_found(st, name, kind, line);
  } else {
    auto at = st.listed_index.find(file->id());
    included = at != st.listed_index.end() ? at->second : static_cast<int>(st.listed_files.size());
    if (at != st.listed_index.end()) file.reset();
  }
  if (refs) refs->resolve_include(included);
  if (file) list_file(st, std::move(file), false, parent, line);
  st.edtnum = directive_edtnum;
}

// One reader goes through the whole file, so that each line is listed in
// one piece; it gives the file back for an include directive's name.
void read_tokens(RunState& st, TextFile& file) {
  CharReader reader(st, file);
  ListingReader listing(st, reader);
  Token t;
  int eof = 0;
  while (!eof) {
    if (!reader.next_token(&eof, &t)) continue;
    if (is_left_out(st, t)) continue;
    if (t.len == 8 && std::memcmp(t.text, "#include", 8) == 0) {
      reader.finish();
      std::string token(t.text, t.len);
      handle_include(st, token, file);
      reader.resume();
    } else {
      put_name(st, t.text, t.len, t.line);
    }
  }
  reader.finish();
}

RoleToken role_token(TokKind kind, int line, int col, int linum, bool after_other) {
  RoleToken t;
  t.kind = kind;
  t.line = line;
  t.col = col;
  t.linum = linum;
  t.after_other = after_other;
  return t;
}

// A directive's word or its end, for the roles of the names around it.
RoleToken other_role_token(int kind, std::string& token, int line, int col, bool after_other) {
  if (kind == c_directive_end) return role_token(tk_directive_end, line, col, 0, after_other);
  RoleToken t = role_token(tk_directive, line, col, 0, after_other);
  t.text.swap(token);
  return t;
}

// With -c.  An include is recorded where its name stands and followed at
// the end of its directive's line.  With consumers of references, every
// token goes to the file's references as well.
void read_tokens_c(RunState& st, TextFile& file, int index) {
  CScan scan;
  std::unique_ptr<FileRefs> refs;
  if (!st.ref_sinks.empty()) {
    refs = std::make_unique<FileRefs>(st, index);
    scan.refs = refs.get();
    scan.classify = true;
  }
  std::string token, include_name;
  int eof = 0, line = 0, col = 0;
  int include_kind = c_none, include_line = 0;
  while (!eof) {
    int kind = get_token_c(st, file, scan, token, &eof, &line, &col);
    if (kind == c_none) continue;
    int linum = listing_line(st) - (scan.line_no - line);
    bool after_other = scan.other_seen;
    scan.other_seen = false;
    if (kind == c_name) {
      bool keyword = is_keyword_c(token);
      bool recorded = st.do_res_wds || !keyword;
      int table_name = recorded ? put_token(st, token, linum) : -1;
      if (refs) {  // the name goes on whole; the next one is read into new room
        RoleToken t = role_token(tk_name, line, col, linum, after_other);
        t.text.swap(token);
        t.table_name = table_name;
        t.recorded = recorded;
        t.keyword = keyword;
        refs->token(std::move(t));
      }
    } else if (kind == c_include_quoted || kind == c_include_bracketed) {
      bool follow = st.do_includes && !token.empty();
      int table_name = -1;
      if (follow) {
        table_name = put_token(st, token, linum);
        include_name = token;
        include_kind = kind;
        include_line = line;
      }
      if (refs) {
        RoleToken t = role_token(follow ? tk_include : tk_directive, line, col, linum, after_other);
        if (follow) t.text = token;
        else t.text = "include";
        t.recorded = follow;
        t.table_name = table_name;
        refs->token(std::move(t));
      }
    } else {
      if (refs) refs->token(other_role_token(kind, token, line, col, after_other));
      if (kind == c_directive_end && include_kind != c_none) {
        int k = include_kind;
        include_kind = c_none;
        follow_include_c(st, include_name, k, include_line, index, refs.get());
      }
    }
  }
  if (refs) refs->end_file();
}

// Which existing file a path opens as an input, the letter-case fallback
// included.
bool input_identity(RunState& st, const std::string& path, FileId* id) {
  if (st.m->path_identity(path, id)) return true;
  std::string found = path.empty() ? "" : find_any_case(*st.m, path, &st.dir_names);
  return !found.empty() && st.m->path_identity(found, id);
}

// The export of -x is an output too, whose bytes must never be read back.
bool is_open_output(const RunState& st, const FileId& id) {
  return (st.lf_open && id == st.list_id) || (st.log_on && id == st.log_id) ||
         (st.has_export_id && id == st.export_id);
}

}  // namespace

// The entries before the first flag: input names, as the start-up
// directory (the working directory) holds them, and queue files, by their
// names as written.
void note_named_inputs(RunState& st, int argc, char** argv) {
  for (int i = 1; i < argc && argv[i][0] != '-'; ++i) note_named_input(st, argv[i]);
}

void note_named_input(RunState& st, std::string path) {
  if (path.empty()) return;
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
  std::unique_ptr<TextFile> f = TextFile::open(*st.m, path, found, &st.dir_names);
  if (f && is_open_output(st, f->id())) f.reset();
  return f;
}

std::unique_ptr<TextFile> open_rfile(RunState& st) {
  std::unique_ptr<TextFile> f;
  if (!st.wdir.empty()) {
    f = try_location(st, st.wdrive, st.wdir);
  } else {
    f = try_location(st, st.ddrive, st.ddir, startup_strip(st));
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
