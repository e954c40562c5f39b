// The tokenizer of today's C (-c), driven over small files.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

struct TokensC {
  std::vector<std::string> words;  // names; an include's file name as <name> or "name"
  std::vector<int> lines, cols;
  std::string listed;
};

// With listing, the bytes go to the screen unnumbered; without it, lines
// are counted as they are read with no destination.
TokensC tokens_c(const std::string& text, bool listing = false) {
  branok_test::TempDir dir;
  dir.write("in.c", text);
  branok_test::TestMachine m;
  RunState st(m);
  st.do_screen = listing;
  st.do_numbrs = !listing;
  st.linum = 1;
  std::unique_ptr<TextFile> f = TextFile::open(m, "in.c", nullptr);
  CScan scan;
  TokensC t;
  std::string token;
  int eof = 0, line = 0, col = 0;
  while (!eof) {
    int kind = get_token_c(st, *f, scan, token, &eof, &line, &col);
    if (kind == c_none || kind == c_directive_end) continue;
    if (kind == c_include_quoted) t.words.push_back("\"" + token + "\"");
    else if (kind == c_include_bracketed) t.words.push_back("<" + token + ">");
    else t.words.push_back(token);
    t.lines.push_back(line);
    t.cols.push_back(col);
  }
  t.listed = m.console_text;
  return t;
}

using Words = std::vector<std::string>;

}  // namespace

TEST(GetTokenC, ReadsTheTokensOfTodaysC) {
  struct { const char* input; Words words; } cases[] = {
      // comments: // to the end of the line, /* */ without nesting
      {"int count; // don't count\nint y; char c;", {"int", "count", "int", "y", "char", "c"}},
      {"/* a /* b */ c */ d", {"c", "d"}},
      {"a//b\\\nc\nd", {"a", "d"}},
      {"x/**/y", {"x", "y"}},
      {"/* open", {}},
      // splices join names, literals and comments; lone backslashes are no tokens
      {"ab\\\ncd ef", {"abcd", "ef"}},
      {"\"a \\\nb\" c", {"c"}},
      {"\\ x \\y", {"x", "y"}},
      // names begin with a letter or an underscore
      {"_priv __x _", {"_priv", "__x", "_"}},
      // preprocessing numbers are one token
      {"0x1fULL 1e+10 .5f 08 12L 1e5 3.14f 0.5e3 1.2.3e-x", {}},
      {"a.b x.5 y", {"a", "b", "x", "y"}},
      // literals: prefixes, escapes, and an unclosed one ends at its line end
      {"L\"x\" u8\"y\" u\"z\" U'c' L'\\'' q", {"q"}},
      {"u8'c' w", {"u8", "w"}},
      {"\"a\\\"b\" c '\\\\' d", {"c", "d"}},
      {"#error don't\nafter 'x' y", {"don", "after", "y"}},
      {"\"open\nnext", {"next"}},
      // directives: the name is no token; includes give their file name
      {"#define MAX 10", {"MAX"}},
      {"#  include \"x.h\"\n#include<h.h>\n#include\"g.h\"", {"\"x.h\"", "<h.h>", "\"g.h\""}},
      {"#include LUA_USER_H\n", {"LUA_USER_H"}},
      {"#include <a b.h>", {"<a b.h>"}},
      {"#include <open\nz", {"z"}},
      {"x #include \"q.h\"", {"x", "include"}},
      {"  /* c */ # /* d */ include <t.h>", {"<t.h>"}},
      // universal character names are part of a name
      {"caf\\u00e9 \\U0001F600x \\u12 z", {"caf\\u00e9", "\\U0001F600x", "u12", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_c(c.input).words, c.words) << c.input;
}

TEST(GetTokenC, KeepsANameWhole) {
  std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  EXPECT_EQ(tokens_c(forty + " next").words, (Words{forty, "next"}));
}

TEST(GetTokenC, BytesOf128AndMoreAreNameCharacters) {
  // UTF-8 names are one name; in comments and literals such bytes stay text.
  EXPECT_EQ(tokens_c("int caf\xc3\xa9_count = \xc3\xb1; /* \xc3\xa9 */ \"\xc3\xa9\" x").words,
            (Words{"int", "caf\xc3\xa9_count", "\xc3\xb1", "x"}));
}

TEST(GetTokenC, RecordsANameUnderTheLineAndColumnOfItsFirstCharacter) {
  // An include name counts where its first character stands; a tab is one column.
  TokensC t = tokens_c("a\nab\\\ncd\n\"x\ny z\n#include <h.h> // c\n\tw\n#include /*\n*/ \"g.h\"");
  EXPECT_EQ(t.words, (Words{"a", "abcd", "y", "z", "<h.h>", "w", "\"g.h\""}));
  EXPECT_EQ(t.lines, (std::vector<int>{1, 2, 5, 5, 6, 7, 9}));
  EXPECT_EQ(t.cols, (std::vector<int>{1, 1, 1, 3, 11, 2, 5}));
}

TEST(GetTokenC, ListsEveryByteOnce) {
  std::string text = "a\\\nb /* c */ // d\\\ne\n\"f\\\"\" 'g' #include <h.h>\n\\u12 x\\";
  EXPECT_EQ(tokens_c(text, true).listed, text);
}

TEST(CheckForReswordC, TheKeywordsOfTodaysCWithTheirCase) {
  branok_test::TestMachine m;
  RunState st(m);
  for (const char* word : {"int", "inline", "restrict", "_Bool", "_Static_assert", "while"})
    EXPECT_EQ(check_for_resword_c(st, word), 0) << word;
  for (const char* word : {"Int", "entry", "ENTRY", "WHILE", "_bool", "integer"})
    EXPECT_EQ(check_for_resword_c(st, word), 1) << word;
  st.do_res_wds = 1;
  EXPECT_EQ(check_for_resword_c(st, "int"), 1);
}
