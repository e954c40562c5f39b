// The classifier of roles fed token by token: a look-ahead that follows an
// earlier one's way decides every name as one that reads every token
// itself, at the same moment; and long runs of directive lines and macro
// calls cost a few reads a token, not a read of the run for every name.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "roles.h"

using namespace branok;

namespace {

// Every decision: the token's number, its role and scope, and how many
// tokens had been pushed when it came.
struct Decisions : RoleOut {
  std::vector<std::string> seen;
  int pushed = 0;
  void emit(RoleToken& t, Role role, const std::string& scope) override {
    seen.push_back(std::to_string(t.linum) + " " + role_name(role) + " " + scope + " @" +
                   std::to_string(pushed));
  }
};

RoleToken name(const std::string& text, bool keyword = false) {
  RoleToken t;
  t.kind = tk_name;
  t.text = text;
  t.keyword = keyword;
  t.recorded = !keyword;
  return t;
}

RoleToken punct(char p) {
  RoleToken t;
  t.kind = tk_punct;
  t.punct = p;
  return t;
}

RoleToken directive(const std::string& word) {
  RoleToken t;
  t.kind = tk_directive;
  t.text = word;
  return t;
}

RoleToken directive_end() {
  RoleToken t;
  t.kind = tk_directive_end;
  return t;
}

// A stream of tokens, each numbered by its place; flush_at: the places
// before which the stream's reader decides everything held, as a long
// wait does.
struct Stream {
  std::vector<RoleToken> tokens;
  std::vector<bool> flush_at;
  void add(RoleToken t, bool flush = false) {
    t.linum = static_cast<int>(tokens.size());
    t.line = t.linum / 4 + 1;
    tokens.push_back(std::move(t));
    flush_at.push_back(flush);
  }
};

struct Outcome {
  std::vector<std::string> decisions;
  long long read = 0;
};

Outcome classify(const Stream& s, bool share) {
  Decisions out;
  Classifier c(out, share);
  for (size_t i = 0; i < s.tokens.size(); ++i) {
    if (s.flush_at[i]) c.flush();
    RoleToken t = s.tokens[i];
    out.pushed = static_cast<int>(i + 1);
    c.push(std::move(t));
  }
  c.flush();
  return {out.seen, c.tokens_read()};
}

// Random C-like text rich in what the look-ahead reads: pieces of
// definitions and prototypes (parameter lists, decorations with nested
// arguments, old-style declarations), macro calls one after another,
// conditionals and their arms, directive lines, and loose tokens, with
// things between tokens.
Stream random_stream(unsigned seed, size_t n) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  static const char* const names[] = {"f", "g", "a", "b", "x", "__THROW", "__attr", "NORET",
                                      "__attribute__", "CALL", "asm", "v"};
  static const char* const keywords[] = {"int", "char", "struct", "extern", "return"};
  static const char puncts[] = "(((()))){};;,,=.a";
  static const char* const words[] = {"if", "ifdef", "else", "elif", "endif", "define", "undef",
                                      "pragma"};
  Stream s;
  auto loose = [&](bool flush) {
    int k = pick(20);
    if (k < 7) {
      RoleToken t = name(names[pick(12)]);
      t.after_other = pick(10) == 0;
      s.add(t, flush);
    } else if (k < 9) {
      s.add(name(keywords[pick(5)], true), flush);
    } else if (k < 17) {
      RoleToken t = punct(puncts[pick(static_cast<int>(sizeof puncts - 1))]);
      t.after_other = pick(12) == 0;
      s.add(t, flush);
    } else if (k < 18) {
      RoleToken t;
      t.kind = pick(2) ? tk_string : tk_other;
      s.add(t, flush);
    } else {  // a directive line, at times without its end
      s.add(directive(words[pick(8)]), flush);
      for (int i = pick(4); i > 0; --i) s.add(pick(2) ? name(names[pick(12)]) : punct('('));
      if (pick(30) != 0) s.add(directive_end());
    }
  };
  auto list = [&](int depth) {  // ( a , b ) with lists nested in it
    s.add(punct('('));
    for (int i = pick(4); i > 0; --i) {
      if (depth < 3 && pick(4) == 0) {
        s.add(punct('('));
        s.add(name(names[pick(12)]));
        s.add(punct(')'));
      } else {
        s.add(name(names[pick(5)]));
      }
      if (i > 1) s.add(punct(','));
    }
    s.add(punct(')'));
  };
  while (s.tokens.size() < n) {
    switch (pick(4)) {
      case 0:  // a head: a name, its list, decorations, old-style declarations, then { ; or ,
        s.add(name(names[pick(12)]), pick(400) == 0);
        list(0);
        for (int i = pick(3); i > 0; --i) {
          s.add(name(pick(2) ? "__THROW" : "__attribute__"));
          if (pick(2)) list(pick(3));
        }
        for (int i = pick(3); i > 0; --i) {
          s.add(name("int", true));
          s.add(name(names[pick(5)]));
          if (pick(3) == 0) list(1);
          s.add(punct(';'));
        }
        if (pick(5)) s.add(punct("{;,"[pick(3)]));
        break;
      case 1:  // macro calls, one after another
        for (int i = pick(6); i >= 0; --i) {
          s.add(name(pick(2) ? "__SC" : "CALL"));
          list(1);
        }
        break;
      default:
        for (int i = pick(8); i >= 0; --i) loose(pick(400) == 0);
    }
  }
  return s;
}

// A table of system calls as the kernel's headers hold one: a number
// defined, a macro called with it, over and over, and a declaration after.
Stream call_table(int entries) {
  Stream s;
  for (int i = 0; i < entries; ++i) {
    s.add(directive("define"));
    s.add(name("__NR_" + std::to_string(i)));
    RoleToken number;
    number.kind = tk_other;
    s.add(number);
    s.add(directive_end());
    s.add(name(i % 3 ? "__SYSCALL" : "__SC_COMP"));
    s.add(punct('('));
    s.add(name("__NR_" + std::to_string(i)));
    s.add(punct(','));
    s.add(name("sys_" + std::to_string(i)));
    s.add(punct(')'));
  }
  for (const char* w : {"int", "x"}) s.add(name(w, std::string(w) == "int"));
  s.add(punct('='));
  s.add(punct(';'));
  return s;
}

// A name followed by a long run of definitions, as __BEGIN_DECLS is.
Stream name_before_definitions(int lines) {
  Stream s;
  s.add(name("__BEGIN_DECLS"));
  for (int i = 0; i < lines; ++i) {
    s.add(directive("define"));
    s.add(name("M" + std::to_string(i)));
    s.add(directive_end());
  }
  s.add(name("extern", true));
  s.add(name("f"));
  s.add(punct('('));
  s.add(punct(')'));
  s.add(punct(';'));
  return s;
}

}  // namespace

TEST(Classifier, FollowingAnEarlierLookAheadDecidesAsReadingEveryToken) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Stream s = random_stream(seed, 800);
    Outcome shared = classify(s, true), alone = classify(s, false);
    ASSERT_EQ(shared.decisions, alone.decisions) << "seed " << seed;
  }
  // A table longer than a look-ahead may read: each name's look-ahead
  // ends at its own budget, also when it follows others' on the way.
  for (Stream s : {call_table(300), call_table(1500), name_before_definitions(300)})
    EXPECT_EQ(classify(s, true).decisions, classify(s, false).decisions);
}

TEST(Classifier, LongRunsCostAFewReadsAToken) {
  struct {
    const char* what;
    Stream stream;
  } cases[] = {{"a table of macro calls", call_table(3000)},
               {"a name before definitions", name_before_definitions(3000)}};
  for (const auto& c : cases) {
    Outcome run = classify(c.stream, true);
    EXPECT_LT(run.read, 4 * static_cast<long long>(c.stream.tokens.size())) << c.what;
  }
  // The first name of the table is a call, known only when the = after
  // the table has come, and the macro names on the directive lines are
  // told at once.
  Outcome table = classify(call_table(3), true);
  ASSERT_GE(table.decisions.size(), 2u);
  EXPECT_EQ(table.decisions[0], "1 macro  @2");
  EXPECT_NE(std::find(table.decisions.begin(), table.decisions.end(), "4 call  @33"),
            table.decisions.end());
}
