// The character reader, the tokenizer and the reserved-word filter, driven
// over small files.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// Both results come from one pass, so a test can compare what the reader passes on with what it
// lists: comments, literals and backslashes appear in the listing but not among the delivered
// characters.
struct Reading {
  std::string delivered;  // characters handed to the tokenizer
  std::string listed;     // bytes passed to the listing
};

// Reads the whole of text through read_file_char, with the screen as the only
// destination so that what is listed can be seen.
Reading read_all(const std::string& text) {
  branok_test::TempDir dir;
  dir.write("in.c", text);
  branok_test::TestMachine m;
  RunState st(m);
  st.do_screen = 1;
  st.do_numbrs = 0;
  st.maxcol = 149;
  st.paglin = -1000000;  // one page, with no heading in the listing
  std::unique_ptr<TextFile> f = TextFile::open(m, "in.c", nullptr);
  Reading r;
  int eof = 0;
  for (;;) {
    // The value that comes back in the call that sets eof is not appended, so delivered holds only
    // what was returned before the end.
    int c = read_file_char(st, *f, &eof);
    if (eof) break;
    r.delivered += static_cast<char>(c);
  }
  r.listed = m.console_text;
  return r;
}

struct Tokens {
  std::vector<std::string> words;
  std::vector<int> lines;
  int last_eof_with_token = 0;
};

Tokens tokens_of(const std::string& text, int x_chr = 0) {
  branok_test::TempDir dir;
  dir.write("in.c", text);
  branok_test::TestMachine m;
  RunState st(m);
  // Line numbers count on from this value, so the first line of the file is 1 in the expected
  // lists.
  st.linum = 1;
  std::unique_ptr<TextFile> f = TextFile::open(m, "in.c", nullptr);
  Tokens t;
  std::string token;
  int len = 0, eof = 0, line = 0;
  // Two ways end the loop. A false return means there was no further token; a true return with eof
  // set hands over a last token that runs up to the end of the file, which must be stored before
  // the loop stops.
  while (!eof) {
    if (!get_token(st, *f, token, &len, &eof, x_chr, &line)) break;
    EXPECT_EQ(len, static_cast<int>(token.size()));
    t.words.push_back(token);
    t.lines.push_back(line);
    t.last_eof_with_token = eof;
  }
  return t;
}

}  // namespace

TEST(ReadFileChar, DeliversWhatLiesOutsideCommentsAndLiterals) {
  struct { const char* input; const char* delivered; } cases[] = {
      {"a/b", "a/b"},
      {"a / b", "a / b"},
      {"a*b a*/b", "a*b a*/b"},
      {"x/**/y", "xy"},
      {"/* a /* b */ c */ d", " d"},
      {"/* \\*/ x */ y", " y"},
      {"/*/ x */y", "y"},
      {"\"/* x */\" z", " z"},
      {"'\"' q", " q"},
      {"\"it's\" r", " r"},
      {"//c", "//c"},
      {"a\\\nb", "ab"},
      {"\\\"a b", "a b"},
      {"/\\*x", "/x"},
      {"/\n", "/\n"},
      {"/* a */*/", "*"},
      {"ab/", "ab"},
      {"/* open", ""},
      {"'never closed\nx", ""},
      {"k\\", "k"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input).delivered, c.delivered) << c.input;
}

TEST(ReadFileChar, ANulByteIsAnOrdinaryCharacter) {
  // The length 3 is needed because a string built from the bare literal would stop at the NUL.
  EXPECT_EQ(read_all(std::string("a\0b", 3)).delivered, std::string("a\0b", 3));
}

TEST(ReadFileChar, ListsEveryByteOnceAfterTextModeConversion) {
  // The literal is split after \x1a because the a and f of "after" would otherwise be read as more
  // hex digits. That byte ends the text, and only a carriage return before a line feed is dropped.
  std::string text = "a/b /* c */ \"d\" 'e' f\\\ng/\nh\r\ni\rj\x1a" "after";
  EXPECT_EQ(read_all(text).listed, "a/b /* c */ \"d\" 'e' f\\\ng/\nh\ni\rj");
}

TEST(GetToken, CutsNamesDirectivesAndNumbers) {
  // Digits never start a token, but letters after them may: 12L leaves L, while 10L and 077L leave
  // nothing.
  struct { const char* input; std::vector<std::string> words; } cases[] = {
      {"count_2 x.y", {"count_2", "x", "y"}},
      {"0 0x1F 0777 077L 123 10L 100 1024", {}},
      {"12L 1e5 3.14f 0.5e3", {"L", "e5", "f", "e3"}},
      {"#define MAX 10", {"MAX"}},
      {"# include", {"include"}},
      {"#includes #INCLUDE #qpath2 #include", {"#qpath2", "#include"}},
      {"x#include", {"x", "include"}},
      {"#include<stdio.h>", {"#include", "stdio", "h"}},
      {"a\x80" "b \xff", {"a", "b"}},
      {"", {}},
      {"/* only a comment */", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.input).words, c.words) << c.input;
}

TEST(GetToken, TheExtraCharacterContinuesButNeverStartsAToken) {
  // The backslash takes the X with it, so SUB\X.C is read as SUB.C.
  EXPECT_EQ(tokens_of("MAIN.C .x SUB\\X.C", '.').words, (std::vector<std::string>{"MAIN.C", "x", "SUB.C"}));
}

TEST(GetToken, KeepsThirtyOneCharactersAndDropsTheRest) {
  // The first 31 characters end at z01234; the other nine are consumed and must not turn up as a
  // second token.
  std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  EXPECT_EQ(tokens_of(forty + " next").words,
            (std::vector<std::string>{forty.substr(0, 31), "next"}));
}

TEST(GetToken, ALastTokenComesWithTheEndOfFile) {
  Tokens t = tokens_of("a\nlast");
  EXPECT_EQ(t.words, (std::vector<std::string>{"a", "last"}));
  EXPECT_EQ(t.last_eof_with_token, 1);
}

TEST(GetToken, NotesTheLineOfTheFirstCharacter) {
  // With no listing destination, new_line still advances the line number.
  Tokens t = tokens_of("a/* x\ny */\nb\nc");
  EXPECT_EQ(t.words, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(t.lines, (std::vector<int>{1, 3, 4}));
}

TEST(CheckForResword, LeavesOutTheReservedWordsOfAnyCase) {
  branok_test::TestMachine m;
  RunState st(m);
  for (const char* word : {"Int", "ENTRY", "sizeof", "while", "While", "volatile", "do", "auto"})
    EXPECT_EQ(check_for_resword(st, word), 0) << word;
  for (const char* word : {"integer", "_int", "#include", "whiles", "main", "x", "Do_"})
    EXPECT_EQ(check_for_resword(st, word), 1) << word;
  // With this flag set, reserved words are kept like other names.
  st.do_res_wds = 1;
  EXPECT_EQ(check_for_resword(st, "int"), 1);
}

namespace {

// A piece of source that starts and ends in plain text, with each kind of
// state, a lone carriage return and carriage return line feeds in it.
const std::string unit =
    "ab /* c /* d */ e */ f\r\n"
    "\"s\\\"t\" 'u\"' v/w x//y\r\n"
    "k\\\r\nm \r n*p/ q\n"
    "/* a comment with * and / and \\* in it,\r\n over two lines */ r_1 \t\n";

std::string repeated(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string text_mode(const std::string& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) s += bytes[i];
  return s;
}

// So many copies that the file's buffer ends at every offset of the piece.
constexpr size_t copies = 16384 + 1;

}  // namespace

TEST(ReadFileChar, ReadsAcrossTheEndsOfTheFilesBufferAsWithinIt) {
  // An odd length shares no factor with a power of two, so 16384 successive copies start at 16384
  // different offsets modulo 16384.
  ASSERT_EQ(unit.size() % 2, 1u);
  Reading one = read_all(unit);
  EXPECT_EQ(one.listed, text_mode(unit));
  Reading many = read_all(repeated(unit, copies));
  // A plain comparison keeps a failure from printing strings of up to two million bytes.
  EXPECT_TRUE(many.delivered == repeated(one.delivered, copies));
  EXPECT_TRUE(many.listed == repeated(one.listed, copies));
}

TEST(GetToken, CutsTokensAcrossTheEndsOfTheFilesBufferAsWithinIt) {
  Tokens one = tokens_of(unit);
  ASSERT_EQ(one.words,
            (std::vector<std::string>{"ab", "f", "v", "w", "x", "y", "km", "n", "p", "q", "r_1"}));
  int lines_per_unit = 6;  // the line ends of the piece, a backslash's one included
  Tokens many = tokens_of(repeated(unit, copies));
  ASSERT_EQ(many.words.size(), one.words.size() * copies);
  for (size_t i = 0; i < many.words.size(); ++i) {
    size_t copy = i / one.words.size(), k = i % one.words.size();
    ASSERT_EQ(many.words[i], one.words[k]) << "token " << i;
    ASSERT_EQ(many.lines[i], one.lines[k] + static_cast<int>(copy) * lines_per_unit)
        << "token " << i;
  }
}
