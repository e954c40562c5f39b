// The in-memory machine: path lookup over the tree, descriptors for open
// files, the screen, the keyboard and the faults a test asks for.
#include "fake_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "run_state.h"

namespace fake {

void Screen::down() {
  if (row < rows - 1) {
    ++row;
    return;
  }
  // At the bottom the old top row is blanked and, with top_ moved on by one, becomes the new
  // bottom row, so no cells are copied. Blanking must come first: after the move, row 0 is the
  // next line of text.
  blank(0);
  top_ = (top_ + 1) % rows;
  ++scrolls;
}

void Screen::put(char c) {
  if (c == '\n' || c == '\f') {
    col = 0;
    down();
  } else if (c == '\r') {
    col = 0;
  } else if (c == '\t') {
    // Stops are 8 apart: column 5 gives 8, column 8 gives 16. From column 72 on, 80 is held to 79,
    // so a tab does not wrap.
    col = std::min(79, (col / 8 + 1) * 8);
  } else {
    // A full row leaves col at 80 and wraps only when the next character comes, so 80 characters
    // and a line end take one row, not two.
    if (col >= cols) {
      col = 0;
      down();
    }
    cells_[at(row, col++)] = c;
  }
}

bool Screen::row_starts_with(int r, const char* text) const {
  for (int c = 0; text[c]; ++c)
    if (c >= cols || cells_[at(r, c)] != text[c]) return false;
  return true;
}

std::string Screen::line(int r) const {
  std::string s = cells_.substr(at(r, 0), cols);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

FakeMachine::FakeMachine(const std::string& working_directory) : cwd(working_directory) {
  root_ = make_node(true);
  set_cwd(cwd);
}

FakeMachine::~FakeMachine() {
  while (!logs_.empty()) log_close(logs_.begin()->first);
}

std::shared_ptr<Node> FakeMachine::make_node(bool is_dir) {
  auto n = std::make_shared<Node>();
  n->is_dir = is_dir;
  n->inode = next_inode_++;
  return n;
}

namespace {

// Whether the name is the len bytes of path at at (written out: the
// fuzzer hooks every unequal memcmp).
bool same_name(const std::string& name, const std::string& path, size_t at, size_t len) {
  if (name.size() != len) return false;
  for (size_t i = 0; i < len; ++i)
    if (name[i] != path[at + i]) return false;
  return true;
}

const std::shared_ptr<Node>* entry_in(const Node& dir, const std::string& path, size_t at,
                                      size_t len) {
  for (const auto& e : dir.entries)
    if (same_name(e.first, path, at, len)) return &e.second;
  return nullptr;
}

std::shared_ptr<Node> entry_of(const Node& dir, const std::string& name) {
  const std::shared_ptr<Node>* e = entry_in(dir, name, 0, name.size());
  return e ? *e : nullptr;
}

// The components of a path, "" and "." left out.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = slash + 1;
  }
  return parts;
}

}  // namespace

// The working directory is absolute; it is made when it does not exist.
void FakeMachine::set_cwd(const std::string& path) {
  cwd = path;
  add_dir(cwd);
  // The trail keeps the directory at each level, so that a relative path can climb with ".."
  // though a node has no link to its parent.
  cwd_trail_.assign(1, root_);
  for (const std::string& part : components(cwd)) {
    std::shared_ptr<Node> next = entry_of(*cwd_trail_.back(), part);
    if (!next || !next->is_dir) break;
    cwd_trail_.push_back(next);
  }
}

// Walks the path from the root or the working directory; ".." goes back
// up (never above the root), a file in the way ends the walk.
FakeMachine::Place FakeMachine::locate(const std::string& path) {
  // node and parent start null and reachable false. For a missing last part under an existing
  // directory, such as /a/new, node stays null but parent, name and reachable are set, which is
  // what the creating methods need.
  Place p;
  if (path.empty()) return p;
  // trail_ holds pointers into the entries vectors, good for this walk only: a later insertion may
  // move what they point to.
  trail_.clear();
  if (path[0] == '/') {
    trail_.push_back(&root_);
  } else {
    for (const auto& d : cwd_trail_) trail_.push_back(&d);
  }
  p.wants_dir = path.back() == '/';
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    size_t len = end - pos, at = pos;
    pos = end + 1;
    if (len == 0 || (len == 1 && path[at] == '.')) continue;
    if (len == 2 && path[at] == '.' && path[at + 1] == '.') {
      if (trail_.size() > 1) trail_.pop_back();
      continue;
    }
    const std::shared_ptr<Node>* next = entry_in(**trail_.back(), path, at, len);
    // Slashes after the part are skipped before the test for the end, so that in a/b/ the b counts
    // as the last part.
    size_t rest = end;
    while (rest < path.size() && path[rest] == '/') ++rest;
    if (rest >= path.size()) {  // the last part
      p.parent = trail_.back()->get();
      p.name = path.substr(at, len);
      p.reachable = true;
      if (next) p.node = *next;
      if (next && p.wants_dir && !(*next)->is_dir) {  // "file/": no such directory
        p.node = nullptr;
        p.reachable = false;
      }
      return p;
    }
    if (!next || !(*next)->is_dir) return p;
    trail_.push_back(next);
  }
  // parent and name are left unset here, so the removing methods refuse such a path and
  // file_create finds it not reachable.
  p.node = *trail_.back();  // the root, or a path that ends in "..", "." or a slash
  return p;
}

Node* FakeMachine::find(const std::string& path) { return locate(path).node.get(); }

// A ".." goes back up, as locate reads it (never above the root).
Node* FakeMachine::add_dir(const std::string& path) {
  std::vector<std::shared_ptr<Node>> trail(1, root_);
  if ((path.empty() || path[0] != '/') && !cwd_trail_.empty()) trail = cwd_trail_;
  for (const std::string& part : components(path)) {
    if (part == "..") {
      if (trail.size() > 1) trail.pop_back();
      continue;
    }
    std::shared_ptr<Node> next = entry_of(*trail.back(), part);
    if (!next) {
      next = make_node(true);
      trail.back()->entries.emplace_back(part, next);
    }
    if (!next->is_dir) return nullptr;
    trail.push_back(next);
  }
  return trail.back().get();
}

Node* FakeMachine::add_file(const std::string& path, const std::string& data) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Node* parent = add_dir(dir);
  if (!parent || name.empty() || name == "." || name == "..") return nullptr;
  // An existing file keeps its node, so links and open descriptors see the new bytes.
  if (const std::shared_ptr<Node>* e = entry_in(*parent, name, 0, name.size())) {
    if ((*e)->is_dir) return nullptr;
    (*e)->data = data;
    return e->get();
  }
  std::shared_ptr<Node> file = make_node(false);
  file->data = data;
  parent->entries.emplace_back(name, file);
  return file.get();
}

bool FakeMachine::add_link(const std::string& path, const std::string& existing) {
  Place target = locate(existing);
  if (!target.node || target.node->is_dir) return false;
  // The new name must be free and its directory must exist; unlike add_file, no parents are made.
  // Both names then share one node, and so one inode.
  Place where = locate(path);
  if (!where.reachable || where.node) return false;
  where.parent->entries.emplace_back(where.name, target.node);
  return true;
}

std::string FakeMachine::read(const std::string& path) {
  Node* n = find(path);
  return n && !n->is_dir ? n->data : "";
}

void FakeMachine::console_write(const char* text, size_t len) {
  console.append(text, len);
  if (terminal)
    for (size_t i = 0; i < len; ++i) screen.put(text[i]);
}

void FakeMachine::set_cursor(int row, int col) {
  if (!terminal) return;
  screen.row = std::max(0, std::min(row, branok::screen_last_row));
  screen.col = std::max(0, std::min(col, 79));
}

// As a terminal is driven: blanking to the last row blanks the rest of the
// screen; the cursor stays.
void FakeMachine::blank_rows(int first_row, int last_row) {
  if (!terminal) return;
  if (last_row >= branok::screen_last_row) last_row = branok::screen_last_row;
  for (int r = std::max(0, first_row); r <= last_row; ++r) screen.blank(r);
}

int FakeMachine::read_key() {
  // Typed-ahead keys go first. The key passes through unsigned char so that bytes of 128 and more
  // stay apart from -1, the end of input.
  std::string& from = typed_ahead.empty() ? keys : typed_ahead;
  if (from.empty()) return -1;
  unsigned char key = static_cast<unsigned char>(from[0]);
  from.erase(0, 1);
  console_write(reinterpret_cast<const char*>(&key), 1);
  return key;
}

// missing tells two failures apart: it is true when nothing has the path and false for a
// directory; both return -1.
int FakeMachine::input_open(const std::string& path, branok::FileId* id, bool* missing) {
  Place p = locate(path);
  *missing = !p.node;
  if (!p.node || p.node->is_dir) return -1;
  // Nodes share device 1, so the inode alone tells files apart, and a link has the identity of its
  // target.
  id->device = 1;
  id->inode = p.node->inode;
  int fd = next_fd_++;
  open_[fd] = Open{p.node, 0, false};
  return fd;
}

bool FakeMachine::path_identity(const std::string& path, branok::FileId* id) {
  Node* n = find(path);
  if (!n) return false;
  id->device = 1;
  id->inode = n->inode;
  return true;
}

long FakeMachine::input_read(int fd, unsigned char* buf, size_t len) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -1;
  Open& f = it->second;
  // pos is held to the size before subtracting: a file truncated after part of it was read gives 0
  // bytes, where size_t would wrap.
  size_t n = std::min(len, f.node->data.size() - std::min(f.pos, f.node->data.size()));
  std::copy_n(f.node->data.data() + f.pos, n, buf);
  f.pos += n;
  return static_cast<long>(n);
}

bool FakeMachine::directory_entries(const std::string& dir, std::vector<std::string>* names) {
  // Counted before the lookup, so failed reads count too, and each spelling of a path has its own
  // count.
  directory_reads[dir]++;
  Node* d = find(dir.empty() ? "." : dir);
  if (!d || !d->is_dir) return false;
  names->clear();
  for (const auto& e : d->entries) names->push_back(e.first);
  return true;
}

int FakeMachine::file_create(const std::string& path) {
  Place p = locate(path);
  if (!p.reachable || p.wants_dir) return -1;
  if (p.node && p.node->is_dir) return -1;
  if (!p.node) {
    p.node = make_node(false);
    p.parent->entries.emplace_back(p.name, p.node);
  }
  // An existing file is emptied in place, keeping its inode and its links.
  p.node->data.clear();
  int fd = next_fd_++;
  // The fault is tied to the node, not the spelling, so creating the file through a link or
  // another path is faulty too. The lookup comes after the file is made, or a new file would not
  // be found.
  open_[fd] = Open{p.node, 0, !fault_path.empty() && find(fault_path) == p.node.get()};
  return fd;
}

bool FakeMachine::file_write(int fd, const char* data, size_t len) {
  auto it = open_.find(fd);
  if (it == open_.end()) return false;
  // Only writes to the faulty file are counted. The failing one appends nothing, and later ones
  // succeed, as the count has gone past fault_write.
  if (it->second.faulty && ++output_writes == fault_write) return false;
  it->second.node->data.append(data, len);
  return true;
}

bool FakeMachine::file_close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return false;
  bool faulty = it->second.faulty;
  open_.erase(it);
  return !(faulty && fault_close);
}

bool FakeMachine::make_directory(const std::string& path) {
  if (!fault_directory.empty() && path == fault_directory) return false;
  Place p = locate(path);
  if (p.node) return p.node->is_dir;
  if (!p.reachable) return false;
  p.node = make_node(true);
  p.parent->entries.emplace_back(p.name, p.node);
  return true;
}

namespace {

bool remove_entry(Node* parent, const std::string& name) {
  for (auto it = parent->entries.begin(); it != parent->entries.end(); ++it) {
    if (it->first != name) continue;
    parent->entries.erase(it);
    return true;
  }
  return false;
}

}  // namespace

bool FakeMachine::remove_file(const std::string& path) {
  Place p = locate(path);
  if (!p.node || p.node->is_dir || !p.parent) return false;
  // Only the name goes: links and open descriptors hold the node by shared_ptr, so its bytes stay
  // readable through them.
  return remove_entry(p.parent, p.name);
}

bool FakeMachine::remove_empty_directory(const std::string& path) {
  Place p = locate(path);
  if (!p.node || !p.node->is_dir || !p.node->entries.empty() || !p.parent) return false;
  return remove_entry(p.parent, p.name);
}

std::FILE* FakeMachine::log_create(const std::string& path) {
  int fd = file_create(path);
  if (fd < 0) return nullptr;
  std::unique_ptr<Log> log(new Log);
  log->fd = fd;
  // The stream keeps the addresses of bytes and size, so the Log lives on the heap and does not
  // move when the map takes its pointer.
  std::FILE* f = open_memstream(&log->bytes, &log->size);
  if (!f) {
    file_close(fd);
    return nullptr;
  }
  logs_[f] = std::move(log);
  return f;
}

bool FakeMachine::log_close(std::FILE* f) {
  auto it = logs_.find(f);
  if (it == logs_.end()) return false;
  // Closing the stream first flushes it and settles bytes and size; the buffer is then copied to
  // the file's node and must be freed here. The copy goes round file_write, so fault_write does
  // not touch a log, while fault_close does.
  std::fclose(f);
  Log& log = *it->second;
  auto file = open_.find(log.fd);
  if (file != open_.end()) file->second.node->data.assign(log.bytes, log.size);
  std::free(log.bytes);
  bool closed = file_close(log.fd);
  logs_.erase(it);
  return closed;
}

int run(branok::Machine& machine, std::vector<std::string> entries) {
  entries.insert(entries.begin(), "branok");
  std::vector<char*> argv;
  // argv points into the strings of entries, so the name is inserted first and entries stays
  // unchanged from here on. The closing null is not counted in argc.
  for (std::string& e : entries) argv.push_back(&e[0]);
  argv.push_back(nullptr);
  return branok::branok_main(static_cast<int>(entries.size()), argv.data(), machine);
}

}  // namespace fake
