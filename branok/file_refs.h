// The references of one listed file on their way to the consumers: the text
// of each physical line as it is read, the tokens through the classifier
// of roles, and each occurrence handed on once its role is decided and its
// line is whole, with that line's text.  Only the lines that a waiting
// occurrence still needs are kept.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "roles.h"

namespace branok {

struct RunState;

class FileRefs : public RoleOut {
 public:
  FileRefs(RunState& st, int file) : st_(st), file_(file), classifier_(*this) {}
  FileRefs(const FileRefs&) = delete;
  FileRefs& operator=(const FileRefs&) = delete;

  // Bytes of the current line, as they are listed.
  void line_text(const char* text, size_t len) { cur_.append(text, len); }
  // The current line is whole; token_line is the line of a token begun and
  // not yet handed out, or 0.
  void end_line(int token_line);
  void token(RoleToken&& t) { classifier_.push(std::move(t)); }
  // The include just handed out stays until its file is known: index is
  // the listed file it names, or -1.
  void resolve_include(int index);
  void end_file();

 private:
  struct Pending {
    int line, col, linum;
    std::string name;
    Role role;
    std::shared_ptr<const std::string> scope;
    bool held;  // an include whose file is not known yet
    int included;
    int table_name;
  };

  void emit(RoleToken& t, Role role, const std::string& scope) override;
  void deliver();
  void trim(int token_line);
  std::string_view text_of(int line) const;

  RunState& st_;
  int file_;
  Classifier classifier_;
  std::deque<Pending> pending_;
  std::deque<std::string> lines_;  // whole lines kept, the first numbered first_line_
  int first_line_ = 1;
  std::string cur_;  // the line being read, numbered cur_line_
  int cur_line_ = 1;
  int whole_line_ = 0;  // cur_line_ while its end is handled, cur_ then whole
  std::vector<std::string> spare_;  // lines dropped, whose room the next lines take
  std::shared_ptr<const std::string> scope_;  // the scope of the last occurrence, shared
};

// With -c: starts the listing of a file for the consumers of references and
// for the table; returns its index.
int begin_listed_file(RunState& st, const std::string& heading_path, const std::string& path,
                      int parent, int include_line);

}  // namespace branok
