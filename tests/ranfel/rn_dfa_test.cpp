// The automaton's decisions: longest match, the first-listed rule on a tie,
// backing up to the last accepted prefix, and the two start conditions.
#include <gtest/gtest.h>

#include <string>

#include "rn_dfa.h"

namespace {

using namespace ranfel;

struct Match_case {
  std::string text;
  int cond;
  int length;  // of the longest match at the start of text
  int rule;
};

TEST(Automaton, LongestMatchAndRuleOrder) {
  const Match_case cases[] = {
      // keywords against names
      {"int integer", NORMAL, 3, RULE_KEYWORD},
      {"integer", NORMAL, 7, RULE_IDENT},
      {"int_t", NORMAL, 5, RULE_IDENT},
      {"do(", NORMAL, 2, RULE_KEYWORD},
      {"double", NORMAL, 6, RULE_KEYWORD},
      {"Int", NORMAL, 3, RULE_IDENT},
      {"int x", MACRO_NAME, 3, RULE_KEYWORD},  // a keyword leaves the macro-name state alone
      {"FOO 1", MACRO_NAME, 3, RULE_MACRO},
      {"_abc", NORMAL, 1, RULE_OTHER},
      // directives
      {"#  define  FOO", NORMAL, 11, RULE_DEFINE},
      {"#define", NORMAL, 7, RULE_DEFINE},
      {"#defined x", NORMAL, 8, RULE_DIRECTIVE},
      {"#\tifdef X", NORMAL, 7, RULE_IFDEF},
      {"#ifndef X", NORMAL, 7, RULE_IFDEF},
      {"#ifdefx", NORMAL, 7, RULE_DIRECTIVE},
      {"#if x", NORMAL, 3, RULE_DIRECTIVE},
      {"#include<a/b.h>", NORMAL, 15, RULE_INCLUDE},
      {"# include \t <x\\y.h> z", NORMAL, 19, RULE_INCLUDE},
      {"#include <sys_t.h>", NORMAL, 8, RULE_DIRECTIVE},  // backs up over " <sys"
      {"#include <>", NORMAL, 8, RULE_DIRECTIVE},
      {"#include \"x.h\"", NORMAL, 8, RULE_DIRECTIVE},
      {"# 1", NORMAL, 1, RULE_OTHER},
      // literals
      {"\"a\\\"b\" c", NORMAL, 6, RULE_STRING},
      {"\"two\nlines\"", NORMAL, 11, RULE_STRING},
      {"\"ab\\\ncd\"", NORMAL, 1, RULE_OTHER},  // backslash before a line end
      {"\"open", NORMAL, 1, RULE_OTHER},
      {"\"\"", NORMAL, 2, RULE_STRING},
      {"''", NORMAL, 1, RULE_OTHER},
      {"''yy'", NORMAL, 1, RULE_OTHER},
      {"'yy'", NORMAL, 4, RULE_CHAR},
      {"'\\''", NORMAL, 4, RULE_CHAR},
      {"'\xe9'", NORMAL, 3, RULE_CHAR},
      // a literal never runs over a NUL, also not after a backslash
      {std::string("\"a\0b\"", 5), NORMAL, 1, RULE_OTHER},
      {std::string("\"a\\\0b\"", 6), NORMAL, 1, RULE_OTHER},
      {std::string("'\0'", 3), NORMAL, 1, RULE_OTHER},
      {std::string("'\\\0'", 4), NORMAL, 1, RULE_OTHER},
      {std::string("\"\0\"", 3), NORMAL, 1, RULE_OTHER},
      // numbers, comments and single characters
      {"0x1F", NORMAL, 3, RULE_HEX},
      {"0X1F", NORMAL, 1, RULE_OTHER},
      {"0xg", NORMAL, 1, RULE_OTHER},
      {"1e5", NORMAL, 1, RULE_OTHER},
      {"/*/", NORMAL, 2, RULE_COMMENT},
      {"//", NORMAL, 1, RULE_OTHER},
      {"\n\n", NORMAL, 1, RULE_NEWLINE},
      {"\r\n", NORMAL, 1, RULE_OTHER},
      {"\xc3\xa9", NORMAL, 1, RULE_OTHER},
      {std::string("\0", 1), NORMAL, 0, NO_RULE},
  };
  for (const Match_case& c : cases) {
    int rule = -1;
    int length = longest_match(c.text.data(), static_cast<int>(c.text.size()), c.cond, &rule);
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(rule, c.rule) << c.text;
  }
}

TEST(Automaton, TodaysCWithMinusC) {
  const Match_case cases[] = {
      // names: an underscore may begin one; splices and universal character names inside
      {"_priv x", NORMAL, 5, RULE_IDENT},
      {"_", NORMAL, 1, RULE_IDENT},
      {"ab\\\ncd e", NORMAL, 6, RULE_IDENT},
      {"ab\\\r\ncd e", NORMAL, 7, RULE_IDENT},
      {"ab\\\n e", NORMAL, 2, RULE_IDENT},  // a splice at the end belongs to no name
      {"caf\\u00e9s x", NORMAL, 10, RULE_IDENT},
      {"\\U0001F600 x", NORMAL, 10, RULE_IDENT},
      {"\\u12 x", NORMAL, 1, RULE_OTHER},
      {"FOO_ 1", MACRO_NAME, 4, RULE_MACRO},
      // the 44 keywords with their case
      {"inline int", NORMAL, 6, RULE_KEYWORD},
      {"restrict", NORMAL, 8, RULE_KEYWORD},
      {"_Static_assert(", NORMAL, 14, RULE_KEYWORD},
      {"_Bool_", NORMAL, 6, RULE_IDENT},
      {"entry", NORMAL, 5, RULE_IDENT},
      {"Int", NORMAL, 3, RULE_IDENT},
      // preprocessing numbers
      {"0x1fULL+", NORMAL, 7, RULE_NUMBER},
      {"1e+10-", NORMAL, 5, RULE_NUMBER},
      {"0x1p-3;", NORMAL, 6, RULE_NUMBER},
      {".5f;", NORMAL, 3, RULE_NUMBER},
      {"08 x", NORMAL, 2, RULE_NUMBER},
      {"1.2.3", NORMAL, 5, RULE_NUMBER},
      {"12\\\n34", NORMAL, 6, RULE_NUMBER},
      {".x", NORMAL, 1, RULE_OTHER},
      // literals: prefixes, escapes, splices, and the literal left open at its line end
      {"L\"x\" y", NORMAL, 4, RULE_STRING},
      {"u8\"x\"", NORMAL, 5, RULE_STRING},
      {"u'x'", NORMAL, 4, RULE_CHAR},
      {"u8'x'", NORMAL, 2, RULE_IDENT},  // no u8 character constants in this C
      {"''", NORMAL, 2, RULE_CHAR},
      {"'\\''", NORMAL, 4, RULE_CHAR},
      {"\"a\\\nb\" c", NORMAL, 6, RULE_STRING},
      {"\"a\\\r\nb\" c", NORMAL, 7, RULE_STRING},
      {"\"a\\\\\nb\" c", NORMAL, 7, RULE_STRING},  // the second backslash splices
      {"\"a\\\\\\\nb\" c", NORMAL, 8, RULE_STRING},
      {"\"a\\\r\" c", NORMAL, 5, RULE_STRING},  // an escaped carriage return
      {"\"open\nx\"", NORMAL, 5, RULE_OPEN_LITERAL},
      {"'t count\n'", NORMAL, 8, RULE_OPEN_LITERAL},
      {"L\"", NORMAL, 2, RULE_OPEN_LITERAL},
      {std::string("\"a\0b\"", 5), NORMAL, 2, RULE_OPEN_LITERAL},
      // comments and directives
      {"// x", NORMAL, 2, RULE_LINE_COMMENT},
      {"/* x", NORMAL, 2, RULE_COMMENT},
      {"#include <sys/types-x_y.h> z", NORMAL, 26, RULE_INCLUDE},
      {"#include <a\n>", NORMAL, 8, RULE_DIRECTIVE},
      {"#_Pragma", NORMAL, 8, RULE_DIRECTIVE},
      {"#  define X", NORMAL, 10, RULE_DEFINE},
      {"\\\n", NORMAL, 1, RULE_OTHER},
      {std::string("\0", 1), NORMAL, 0, NO_RULE},
  };
  for (const Match_case& c : cases) {
    int rule = -1;
    int length = longest_match(automaton_c17(), c.text.data(), static_cast<int>(c.text.size()),
                               c.cond, &rule);
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(rule, c.rule) << c.text;
  }
  EXPECT_TRUE(is_keyword(automaton_c17(), "_Thread_local", 13));
  EXPECT_TRUE(is_keyword(automaton_c17(), "inline", 6));
  EXPECT_FALSE(is_keyword(automaton_c17(), "entry", 5));
  EXPECT_FALSE(is_keyword(automaton(), "inline", 6));
}

}  // namespace
