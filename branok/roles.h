// The roles of names, read from the tokens around them as a cross-referencer
// reads C without a preprocessor: macro, include, member, tag, function
// definition and prototype, call, keyword, use; and the function whose body
// holds each name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "refs.h"

namespace branok {

enum TokKind : unsigned char {
  tk_name,           // a name or a keyword
  tk_punct,          // ( ) { } ; , = . or -> (punct 'a')
  tk_string,         // a string literal
  tk_other,          // any other token
  tk_include,        // the file name of an include directive, which begins the directive
  tk_directive,      // the # that begins a directive line, with its word in text
  tk_directive_end,  // the line end (or the end of the file) that ends a directive
};

struct RoleToken {
  TokKind kind = tk_other;
  char punct = 0;
  bool recorded = false;  // names and includes: the table records it, so it is handed on
  bool keyword = false;
  bool after_other = false;  // a number, a character constant or another punctuator
                             // stands between it and the token before
  unsigned char word = 0;    // what the classifier makes of the text (Classifier::Word)
  int line = 0, col = 0, linum = 0;
  std::string text;
  int table_name = -1;  // the name's place in the table's order of coming (put_token); -1 unknown
  // Where the look-ahead of an earlier name passed this token (Classifier).
  struct Mark {
    int segment = -1;  // none
    int count = 0;     // the tokens it had counted in that segment before this one
    int depth = 0, skip_arm = 0;
    unsigned char phase = 0;
    bool in_directive = false;
  } mark;
};

// The tokens waiting for the ones after them: most often one, at times the
// hundreds of a parameter list.  Its room is kept as it empties.
class TokenQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  RoleToken& front() { return items_[head_]; }
  const RoleToken& front() const { return items_[head_]; }
  RoleToken& operator[](size_t i) { return items_[head_ + i]; }
  const RoleToken& operator[](size_t i) const { return items_[head_ + i]; }
  void push_back(RoleToken&& t) {
    if (head_ > 0 && head_ == items_.size()) {
      dropped_ += head_;
      items_.clear();
      head_ = 0;
    } else if (head_ >= 1024 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      dropped_ += head_;
      head_ = 0;
    }
    items_.push_back(std::move(t));
  }
  void pop_front() { ++head_; }
  // The number of the front token among all tokens ever pushed: front()
  // is token first_number(), q[i] token first_number() + i.
  size_t first_number() const { return dropped_ + head_; }

 private:
  std::vector<RoleToken> items_;
  size_t head_ = 0;
  size_t dropped_ = 0;  // tokens removed from items_
};

// Where the classified occurrences go, in the order of their tokens.
class RoleOut {
 public:
  virtual ~RoleOut() = default;
  // t may be moved from.
  virtual void emit(RoleToken& t, Role role, const std::string& scope) = 0;
};

// Tokens go in one by one; every recorded name comes out with its role and
// scope once the tokens after it decide them (a prototype or a definition
// needs the tokens up to its parameter list's end and beyond).
class Classifier {
 public:
  // share: a look-ahead that reaches a token an earlier one passed in the
  // same state takes the earlier one's way on at once (off only in tests,
  // which compare the two).
  explicit Classifier(RoleOut& out, bool share = true) : out_(out), share_(share) {}
  void push(RoleToken&& t);
  // Decides every token held with what is known now: at the end of the
  // file, before a nested file, and when too much waits.
  void flush();
  bool empty() const { return q_.empty(); }
  // The line of the first token held, or 0 when none is.
  int oldest_line() const { return q_.empty() ? 0 : q_.front().line; }
  size_t held() const { return q_.size(); }
  // Tokens the look-aheads have read one by one so far.
  long long tokens_read() const { return tokens_read_; }

 private:
  enum Prev : unsigned char { p_none, p_member, p_tag, p_open_top, p_other };
  // Words told once, as a token comes: keywords and directives the rules read.
  enum Word : unsigned char {
    w_none, w_tag, w_extern, w_define, w_if, w_elif, w_endif, w_other_directive
  };
  static unsigned char word_of(const RoleToken& t);
  enum Verdict : unsigned char { v_wait, v_def, v_decl, v_call };
  struct Brace {
    char kind;  // 'b' a block, 'x' extern "C", 'f' a function body
  };
  struct State {
    int paren = 0;
    int depth = 0;  // braces open, extern "C" not counted
    std::vector<Brace> braces;
    bool eq = false;        // an = at the outer level since the declaration began
    int ext = 0;            // 1 after extern, 2 after extern "..."
    std::string body_for;   // the definition whose body the next outer { opens
    std::string scope;      // the function whose body is open
    Prev prev = p_none;
  };
  struct Cond {
    State saved;
    bool has_first = false;
    State first_end;
  };
  // The look-ahead that decides between definition, prototype and call.
  struct Scan {
    size_t pos = 0;  // the next token of the queue to look at
    int phase = 0;
    int depth = 0;
    bool ident_list = true;
    int idents = 0;
    int knr = 0;
    int skip_arm = 0;
    bool in_directive = false;
    int budget = 0;
    bool started = false;
    bool touched = false;  // the last token read or changed ident_list, idents or knr
    int segment = -1;      // the segment the tokens read are marked with, or none
    int segment_count = 0;  // the tokens counted against the budget in it so far
  };
  // A run of tokens that a look-ahead read one by one, each marked with
  // the state it was read in, none of them reading or changing what one
  // name's look-ahead has of its own (ident_list, idents, knr): another
  // look-ahead that comes to one of them in the same state goes the same
  // way to the segment's end.  end is the number of the token after it;
  // at_end the state there, its count the tokens counted against the
  // budget in the segment.
  struct Segment {
    size_t end;
    RoleToken::Mark at_end;
  };
  // A walk of next_code kept while the head of the queue waits.
  struct Probe {
    size_t head = ~size_t{0};  // the number of the head it was made for
    size_t from = 0, at = 0;
    bool in_line = false;
  };

  bool step(bool at_end);
  bool step_directive(bool at_end);
  void code_punct(const RoleToken& t);
  void directive_word(unsigned char word);
  size_t next_code(size_t from, bool* known, bool at_end);
  Verdict scan_def(size_t start, bool at_end);
  RoleToken::Mark state_mark() const;
  bool same_state(const RoleToken::Mark& m) const;
  bool follow_segment(const RoleToken& t, Verdict* v);
  void mark_token(RoleToken& t, const RoleToken::Mark& before, int budget_before);
  Verdict scan_token(const RoleToken& t);
  void emit(RoleToken& t, Role role, const std::string& scope) {
    if (t.recorded) out_.emit(t, role, scope);
  }

  RoleOut& out_;
  TokenQueue q_;
  State s_;
  std::vector<Cond> conds_;
  int conds_overflow_ = 0;
  bool in_directive_ = false;
  bool directive_names_macro_ = false;  // #define, #undef: the next name is the macro
  Prev dprev_ = p_none;
  Scan scan_;
  bool share_;
  std::vector<Segment> segments_;  // numbered as the tokens' marks name them
  Probe probes_[2];                // from 1, and from further on
  long long tokens_read_ = 0;
};

// The keywords of today's C, with their case.
bool is_keyword_c(const std::string& name);

}  // namespace branok
