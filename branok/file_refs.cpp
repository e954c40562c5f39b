// The references of one listed file on their way to the consumers, in the
// order of the listing, each with the text of its line.
#include "file_refs.h"

#include <algorithm>

#include "run_state.h"

namespace branok {

namespace {

// Lines kept at most while a decision waits; beyond, what waits is decided
// with what is known, so that the memory does not grow with the file.
constexpr size_t max_kept_lines = 4096;

}  // namespace

int begin_listed_file(RunState& st, const std::string& heading_path, const std::string& path,
                      int parent, int include_line) {
  int index = static_cast<int>(st.listed_paths.size());
  st.listed_paths.push_back(heading_path);
  if (!st.ref_sinks.empty()) {
    ListedFile f;
    f.index = index;
    f.heading_path = heading_path;
    f.path = path;
    f.parent = parent;
    f.include_line = include_line;
    for (auto& sink : st.ref_sinks) sink->file_listed(f);
  }
  return index;
}

void FileRefs::emit(RoleToken& t, Role role, const std::string& scope) {
  if (!scope_ || *scope_ != scope) scope_ = std::make_shared<const std::string>(scope);
  pending_.push_back(
      {t.line, t.col, t.linum, std::move(t.text), role, scope_, t.kind == tk_include, -1, t.table_name});
  deliver();
}

std::string_view FileRefs::text_of(int line) const {
  if (line == whole_line_) return cur_;
  size_t at = static_cast<size_t>(line - first_line_);
  if (line < first_line_ || at >= lines_.size()) return {};
  return lines_[at];
}

// Hands on the occurrences that wait for nothing, in their order.
void FileRefs::deliver() {
  while (!pending_.empty()) {
    Pending& p = pending_.front();
    if (p.held || (p.line >= cur_line_ && p.line != whole_line_)) return;
    Occurrence o;
    o.file = file_;
    o.line = p.line;
    o.column = p.col;
    o.linum = p.linum;
    o.name = p.name;
    o.role = p.role;
    o.scope = *p.scope;
    o.included = p.included;
    o.table_name = p.table_name;
    std::string_view text = text_of(p.line);
    for (auto& sink : st_.ref_sinks) sink->occurrence(o, text);
    pending_.pop_front();
  }
}

// Drops the lines that nothing waiting can need any more.
void FileRefs::trim(int token_line) {
  int keep = cur_line_;
  if (!pending_.empty()) keep = std::min(keep, pending_.front().line);
  if (!classifier_.empty()) keep = std::min(keep, classifier_.oldest_line());
  if (token_line > 0) keep = std::min(keep, token_line);
  while (!lines_.empty() && first_line_ < keep) {
    if (spare_.size() < 16) spare_.push_back(std::move(lines_.front()));
    lines_.pop_front();
    first_line_++;
  }
  if (lines_.empty()) first_line_ = cur_line_;
}

void FileRefs::end_line(int token_line) {
  for (auto& sink : st_.ref_sinks) sink->line_read(file_, cur_line_, cur_);
  // What waits for this line goes with the line as it stands; the line is
  // kept only when something may still need it.
  whole_line_ = cur_line_;
  deliver();
  whole_line_ = 0;
  if (!pending_.empty() || !classifier_.empty() || token_line > 0) {
    if (lines_.empty()) first_line_ = cur_line_;
    lines_.push_back(std::move(cur_));
    cur_.clear();
    if (!spare_.empty()) {
      cur_.swap(spare_.back());
      spare_.pop_back();
      cur_.clear();
    }
  }
  cur_.clear();
  cur_line_++;
  trim(token_line);
  if (lines_.size() > max_kept_lines) {
    classifier_.flush();
    deliver();
    trim(token_line);
  }
}

void FileRefs::resolve_include(int index) {
  classifier_.flush();
  for (Pending& p : pending_) {
    if (!p.held) continue;
    p.held = false;
    p.included = index;
    break;
  }
  deliver();
}

void FileRefs::end_file() {
  classifier_.flush();
  for (Pending& p : pending_) p.held = false;
  if (!cur_.empty()) end_line(0);  // a last line without a line end
  cur_line_ = std::max(cur_line_, pending_.empty() ? 0 : pending_.back().line + 1);
  deliver();
  for (auto& sink : st_.ref_sinks) sink->file_ended(file_);
}

}  // namespace branok
