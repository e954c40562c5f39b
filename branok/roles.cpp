// The roles of names from the tokens around them, with no preprocessor: a
// name that #define or #undef names is a macro; one after . or -> a member,
// after struct, union or enum a tag; outside every brace and parenthesis a
// name with a parameter list is a definition when a { follows the list
// (after old-style parameter declarations, __attribute__((...)) and macro
// decorations such as __THROW), a prototype when ; or , follows it; any
// other name before ( is a call, a keyword a keyword, the rest a use.  The
// arms of #if after the first start again from where the first began, and
// the nesting after #endif is the first arm's; extern "C" { opens no brace.
#include "roles.h"

namespace branok {

const char* role_name(Role role) {
  switch (role) {
    case Role::macro: return "macro";
    case Role::include: return "include";
    case Role::member: return "member";
    case Role::tag: return "tag";
    case Role::def: return "def";
    case Role::decl: return "decl";
    case Role::call: return "call";
    case Role::keyword: return "keyword";
    case Role::use: return "use";
  }
  return "use";
}

namespace {

// Tokens a definition's look-ahead reads at most before it takes the name
// for a call; parameter lists and old-style declarations are far shorter.
constexpr int scan_budget = 4096;
// Conditionals kept open at most; deeper ones are counted only.
constexpr size_t max_conditionals = 256;

// The punctuator p, directly after the token before it.
bool is_punct(const RoleToken& t, char p) {
  return t.kind == tk_punct && t.punct == p && !t.after_other;
}

bool opens_conditional(const std::string& w) { return w == "if" || w == "ifdef" || w == "ifndef"; }

// A word between a parameter list and its { or ; that decorates the
// declaration: __attribute__ and its kin, asm, and macros in capitals.
bool is_decoration(const std::string& w) {
  if (w.compare(0, 2, "__") == 0 || w == "asm") return true;
  for (char c : w)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

// The words of attributes and assembler names, which look like calls.
bool is_attribute_word(const std::string& w) {
  return w.compare(0, 11, "__attribute") == 0 || w == "__declspec" || w.compare(0, 5, "__asm") == 0 ||
         w == "asm";
}

}  // namespace

unsigned char Classifier::word_of(const RoleToken& t) {
  const std::string& w = t.text;
  if (t.kind == tk_name) {
    if (!t.keyword) return w_none;
    if (w == "struct" || w == "union" || w == "enum") return w_tag;
    return w == "extern" ? w_extern : w_none;
  }
  if (t.kind != tk_directive) return w_none;
  if (w == "define" || w == "undef") return w_define;
  if (opens_conditional(w)) return w_if;
  if (w == "elif" || w == "else") return w_elif;
  return w == "endif" ? w_endif : w_other_directive;
}

void Classifier::push(RoleToken t) {
  t.word = word_of(t);
  // A punctuator that finds nothing waiting is read at once.
  if (q_.empty() && !in_directive_ && t.kind == tk_punct) {
    code_punct(t);
    return;
  }
  q_.push_back(std::move(t));
  while (!q_.empty() && step(false)) {
  }
}

void Classifier::flush() {
  while (!q_.empty()) step(true);
}

// The first token at or after from that is not part of a directive line;
// *known is false when the queue ends before it can be told.
size_t Classifier::next_code(size_t from, bool* known, bool at_end) const {
  size_t i = from;
  while (i < q_.size() && (q_[i].kind == tk_directive || q_[i].kind == tk_include)) {
    while (i < q_.size() && q_[i].kind != tk_directive_end) ++i;
    if (i < q_.size()) ++i;
  }
  *known = i < q_.size() || at_end;
  return i;
}

// One token at the head of the queue; false when the tokens after it that
// decide its role have not come yet.
bool Classifier::step(bool at_end) {
  RoleToken& t = q_.front();
  if (in_directive_) return step_directive(at_end);
  switch (t.kind) {
    case tk_include:
      emit(t, Role::include, s_.scope);
      in_directive_ = true;
      directive_names_macro_ = false;
      dprev_ = p_none;
      q_.pop_front();
      return true;
    case tk_directive:
      in_directive_ = true;
      directive_names_macro_ = t.word == w_define;
      dprev_ = p_none;
      directive_word(t.word);
      q_.pop_front();
      return true;
    case tk_string:
      s_.ext = s_.ext == 1 && !t.after_other ? 2 : 0;
      s_.prev = p_other;
      q_.pop_front();
      return true;
    case tk_punct:
      code_punct(t);
      q_.pop_front();
      return true;
    case tk_name:
      break;
    default:
      s_.ext = 0;
      s_.prev = p_other;
      q_.pop_front();
      return true;
  }
  if (t.keyword) {
    s_.ext = t.word == w_extern ? 1 : 0;
    s_.prev = t.word == w_tag ? p_tag : p_other;
    emit(t, Role::keyword, s_.scope);
    q_.pop_front();
    return true;
  }
  Role role = Role::use;
  Prev prev = t.after_other ? p_other : s_.prev;
  if (prev == p_member) {
    role = Role::member;
  } else if (prev == p_tag) {
    role = Role::tag;
  } else {
    bool known = false;
    size_t n = next_code(1, &known, at_end);
    if (!known) return false;
    bool outer = s_.depth == 0 && !s_.eq;
    size_t list = q_.size();  // where a parameter list begins, if this may be a definition
    if (n < q_.size() && is_punct(q_[n], '(')) {
      role = Role::call;
      if (outer && s_.paren == 0 && !is_attribute_word(t.text)) list = n;
    } else if (n < q_.size() && is_punct(q_[n], ')') && outer && s_.paren == 1 &&
               prev == p_open_top) {
      size_t n2 = next_code(n + 1, &known, at_end);  // the form (name) (...)
      if (!known) return false;
      if (n2 < q_.size() && is_punct(q_[n2], '(')) list = n2;
    }
    if (list < q_.size()) {
      Verdict v = scan_def(list, at_end);
      if (v == v_wait) return false;
      role = v == v_def ? Role::def : v == v_decl ? Role::decl : Role::call;
    }
  }
  if (role == Role::def) s_.body_for = t.text;
  emit(t, role, s_.scope);
  s_.ext = 0;
  s_.prev = p_other;
  scan_.started = false;
  q_.pop_front();
  return true;
}

bool Classifier::step_directive(bool at_end) {
  RoleToken& t = q_.front();
  if (t.kind == tk_directive || t.kind == tk_include) {  // a directive left without its end
    in_directive_ = false;
    return true;
  }
  if (t.kind == tk_directive_end) {
    in_directive_ = false;
  } else if (t.kind == tk_name) {
    Role role = Role::use;
    if (directive_names_macro_) {
      role = Role::macro;
    } else if (t.keyword) {
      role = Role::keyword;
    } else if (dprev_ == p_member && !t.after_other) {
      role = Role::member;
    } else if (dprev_ == p_tag && !t.after_other) {
      role = Role::tag;
    } else {
      if (q_.size() < 2 && !at_end) return false;
      if (q_.size() >= 2 && is_punct(q_[1], '(')) role = Role::call;
    }
    dprev_ = t.word == w_tag ? p_tag : p_other;
    emit(t, role, s_.scope);
  } else {
    dprev_ = t.kind == tk_punct && (t.punct == '.' || t.punct == 'a') ? p_member : p_other;
  }
  directive_names_macro_ = false;
  q_.pop_front();
  return true;
}

void Classifier::code_punct(const RoleToken& t) {
  Prev prev = p_other;
  switch (t.punct) {
    case '(':
      if (s_.paren == 0 && s_.depth == 0) prev = p_open_top;
      s_.paren++;
      break;
    case ')':
      if (s_.paren > 0) s_.paren--;
      break;
    case '{':
      if (s_.paren == 0 && s_.depth == 0 && !s_.body_for.empty()) {
        s_.braces.push_back({'f'});
        s_.depth++;
        s_.scope.swap(s_.body_for);
        s_.body_for.clear();
      } else if (s_.ext == 2 && !t.after_other) {
        s_.braces.push_back({'x'});
      } else {
        s_.braces.push_back({'b'});
        s_.depth++;
      }
      s_.eq = false;
      break;
    case '}':
      if (!s_.braces.empty()) {
        char kind = s_.braces.back().kind;
        s_.braces.pop_back();
        if (kind != 'x') s_.depth--;
        if (kind == 'f') s_.scope.clear();
      }
      s_.eq = false;
      break;
    case ';':
      if (s_.paren == 0) s_.eq = false;
      break;
    case ',':
      if (s_.paren == 0 && s_.depth == 0) s_.eq = false;
      break;
    case '=':
      if (s_.paren == 0) s_.eq = true;
      break;
    case '.':
    case 'a':
      prev = p_member;
      break;
    default:
      break;
  }
  s_.ext = 0;
  s_.prev = prev;
}

// A conditional's arms: each after the first starts from the nesting the
// first began with, and after #endif the nesting is the first arm's end.
void Classifier::directive_word(unsigned char word) {
  if (word == w_if) {
    if (conds_.size() < max_conditionals) conds_.push_back({s_, false, {}});
    else conds_overflow_++;
  } else if (word == w_elif) {
    if (conds_overflow_ > 0 || conds_.empty()) return;
    Cond& c = conds_.back();
    if (!c.has_first) {
      c.first_end = s_;
      c.has_first = true;
    }
    s_ = c.saved;
  } else if (word == w_endif) {
    if (conds_overflow_ > 0) {
      conds_overflow_--;
      return;
    }
    if (conds_.empty()) return;
    if (conds_.back().has_first) s_ = std::move(conds_.back().first_end);
    conds_.pop_back();
  }
}

// Reads on from the ( of a parameter list (at start) until the tokens tell a
// definition, a prototype or a call; v_wait while they have not come yet.
Classifier::Verdict Classifier::scan_def(size_t start, bool at_end) {
  if (!scan_.started) {
    scan_ = Scan{};
    scan_.started = true;
    scan_.pos = start;
    scan_.budget = scan_budget;
  }
  while (scan_.pos < q_.size()) {
    Verdict v = scan_token(q_[scan_.pos++]);
    if (v != v_wait) return v;
  }
  return at_end ? v_call : v_wait;
}

Classifier::Verdict Classifier::scan_token(const RoleToken& t) {
  // Directive lines are passed over, and so are the arms after the first.
  if (scan_.in_directive) {
    if (t.kind == tk_directive_end) scan_.in_directive = false;
    return v_wait;
  }
  if (t.kind == tk_directive || t.kind == tk_include) {
    scan_.in_directive = true;
    if (t.kind == tk_directive) {
      if (scan_.skip_arm > 0) {
        if (t.word == w_if) scan_.skip_arm++;
        else if (t.word == w_endif) scan_.skip_arm--;
      } else if (t.word == w_elif) {
        scan_.skip_arm = 1;
      }
    }
    return v_wait;
  }
  if (t.kind == tk_directive_end || scan_.skip_arm > 0) return v_wait;
  if (--scan_.budget <= 0) return v_call;
  bool name = t.kind == tk_name;
  char p = t.kind == tk_punct ? t.punct : 0;
  if (t.after_other) {  // something stood before it that no rule reads
    if (scan_.phase == 0) scan_.ident_list = false;
    else if (scan_.phase == 1) return v_call;
    else if (scan_.phase == 5) return v_decl;
  }
  switch (scan_.phase) {
    case 0:  // the parameter list
      if (p == '(') {
        if (++scan_.depth > 1) scan_.ident_list = false;
      } else if (p == ')') {
        if (--scan_.depth == 0) scan_.phase = 1;
      } else if (p == '{' || p == '}' || p == ';') {
        return v_call;
      } else if (scan_.depth == 1 && name && !t.keyword) {
        scan_.idents++;
      } else if (scan_.depth != 1 || p != ',') {
        scan_.ident_list = false;
      }
      return v_wait;
    case 1:  // after the list
      if (p == '{') return v_def;
      if (p == ';' || p == ',') return v_decl;
      if (name && !t.keyword && is_decoration(t.text)) {
        scan_.phase = 2;
        return v_wait;
      }
      if (name && scan_.ident_list && scan_.idents > 0) {  // an old-style declaration
        scan_.phase = 4;
        scan_.depth = 0;
        return v_wait;
      }
      return v_call;
    case 2:  // after a decoration: its arguments, if it has any
      if (p == '(') {
        scan_.phase = 3;
        scan_.depth = 1;
        return v_wait;
      }
      scan_.phase = 1;
      scan_.budget++;
      return scan_token(t);
    case 3:  // the decoration's arguments
      if (p == '(') {
        scan_.depth++;
      } else if (p == ')') {
        if (--scan_.depth == 0) scan_.phase = 1;
      } else if (p == '{' || p == '}' || p == ';') {
        return v_call;
      }
      return v_wait;
    case 4:  // an old-style parameter declaration, to its ;
      if (p == '(') {
        scan_.depth++;
      } else if (p == ')') {
        if (scan_.depth > 0) scan_.depth--;
      } else if (p == '{' || p == '}' || p == '=') {
        return v_call;
      } else if (p == ';' && scan_.depth == 0) {
        scan_.knr++;
        scan_.phase = 5;
      }
      return v_wait;
    default:  // after an old-style declaration
      if (p == '{') return v_def;
      if (name && scan_.knr < scan_.idents) {
        scan_.phase = 4;
        return v_wait;
      }
      return v_decl;
  }
}

}  // namespace branok
