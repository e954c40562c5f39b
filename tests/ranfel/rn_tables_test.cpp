// The substitution and extraction tables: the chain number, which pair or
// name counts, the report's order and limits, and running out of memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rn_hash.h"
#include "rn_xtrct.h"
#include "run_in_dir.h"

namespace {

using namespace ranfel;

TEST(Hash, SumOfCodesModulo103) {
  EXPECT_EQ(hash(""), 0);
  EXPECT_EQ(hash("ab"), 92);
  EXPECT_EQ(hash("MACRO"), 61);
  EXPECT_EQ(hash("count"), 38);
}

TEST(Hash, SixteenBitSumAndSignedBytesStayInRange) {
  // 400 times 'z' sums to 48800, which the 16-bit sum holds as -16736.
  EXPECT_EQ(hash(std::string(400, 'z').c_str()), 53);
  EXPECT_EQ(hash("\xff"), 102);  // -1
  EXPECT_EQ(hash("\x80"), 78);  // -128
}

// The sum taken one signed byte at a time in a 16-bit sum, as the chains
// are defined, against the table's own for names of every length up to
// three words with bytes of both halves.
TEST(Hash, AgreesWithASixteenBitSumOfSignedBytes) {
  std::string name;
  for (int len = 0; len <= 24 + 300; ++len) {
    std::int16_t sum = 0;
    for (char c : name) sum = static_cast<std::int16_t>(sum + static_cast<signed char>(c));
    EXPECT_EQ(hash(name.data(), len), ((sum % 103) + 103) % 103) << len;
    name += static_cast<char>(len * 37 % 256);
  }
}

struct Tables : testing::Test {
  std::unique_ptr<Ranfel> r = std::make_unique<Ranfel>();
  void install(const std::string& name, const std::string& replacement) {
    install_subst(*r, name.data(), static_cast<int>(name.size()), replacement.data(),
                  static_cast<int>(replacement.size()));
  }
  std::string lookup(const std::string& name) {
    const Subst_rec* rec = lookup_subst(*r, name.data(), static_cast<int>(name.size()));
    return rec ? rec->replacement : "(none)";
  }
  void record(const std::string& name, int type) {
    symbol_install(*r, name.data(), static_cast<int>(name.size()), type);
  }
  int known(const std::string& name) {
    return symbol_lookup(*r, name.data(), static_cast<int>(name.size()));
  }
};

TEST_F(Tables, FirstPairForAnOldNameWins) {
  install("a", "b");
  install("a", "c");
  install("b", "a");
  EXPECT_EQ(lookup("a"), "b");
  EXPECT_EQ(lookup("b"), "a");
  EXPECT_EQ(lookup("ab"), "(none)");
  EXPECT_EQ(lookup(""), "(none)");
}

// Thousands of pairs, one with a replacement larger than the blocks the
// records are kept in: every pair is found, each with its own text.
TEST_F(Tables, ManyPairsAndALargeReplacementAreAllKept) {
  const std::string large(100000, 'x');
  for (int i = 0; i < 5000; ++i) {
    install("n" + std::to_string(i), "r" + std::to_string(i));
    if (i == 2500) install("large", large);
  }
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(lookup("n" + std::to_string(i)), "r" + std::to_string(i));
  EXPECT_EQ(lookup("large"), large);
  EXPECT_EQ(lookup("n5000"), "(none)");
}

TEST_F(Tables, SubstitutionLookupComparesWholeNames) {
  std::string name(132, 'q');
  install(name, "short");
  EXPECT_EQ(lookup(name), "short");
  EXPECT_EQ(lookup(name + "q"), "(none)");  // longer than any stored name
  EXPECT_EQ(lookup(name.substr(1)), "(none)");
}

TEST_F(Tables, ExtractionKeepsTheFirstTypeOfAName) {
  init_extract(*r);
  record("MAX", MACRO);
  record("MAX", IDENTIFIER);
  record("x", IDENTIFIER);
  record("x", MACRO);
  EXPECT_EQ(count_symbols(*r), 2);
  EXPECT_EQ(known("MAX"), 1);
  EXPECT_EQ(known("MA"), 0);
  EXPECT_EQ(r->extract.extract_table[hash("MAX")]->type, MACRO);
  EXPECT_EQ(r->extract.extract_table[hash("x")]->type, IDENTIFIER);
}

// Names that agree in their first 132 characters are one name when they
// share a chain: 'g' adds 103 to the sum, 'h' does not.
TEST_F(Tables, LongNamesAgreeingIn132CharactersShareARecordOnlyInOneChain) {
  std::string a(132, 'a');
  record(a, IDENTIFIER);
  EXPECT_EQ(known(a + "g"), 1);
  EXPECT_EQ(known(a + "h"), 0);
  record(a + "g", IDENTIFIER);
  record(a + "h", IDENTIFIER);
  EXPECT_EQ(count_symbols(*r), 2);
}

// Names around 132 characters that share long prefixes, recorded and
// looked up in a mixed order, against the rule itself: one name when they
// agree in their first 132 characters and lie in the same chain.
TEST_F(Tables, ExtractionAgreesWithTheRuleForNamesNear132Characters) {
  struct Held {
    std::string name;
    int chain;
  };
  std::vector<Held> model;
  auto model_has = [&](const std::string& n) {
    for (const Held& h : model)
      if (h.chain == hash(n.data(), static_cast<int>(n.size())) &&
          h.name.substr(0, 132) == n.substr(0, 132) && std::min<std::size_t>(h.name.size(), 132) == std::min<std::size_t>(n.size(), 132))
        return true;
    return false;
  };
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int i = 0; i < 3000; ++i) {
    std::string n(125 + next() % 16, 'a');
    for (int k = 0; k < 3; ++k) n[n.size() - 1 - next() % 12] = "agh"[next() % 3];
    n += std::string(next() % 3, "gh"[next() % 2]);
    if (next() % 2) {
      bool held = model_has(n);
      record(n, IDENTIFIER);
      if (!held) model.push_back({n, hash(n.data(), static_cast<int>(n.size()))});
    }
    ASSERT_EQ(known(n), model_has(n) ? 1 : 0) << n.size() << " " << i;
  }
  EXPECT_EQ(count_symbols(*r), static_cast<int>(model.size()));
}

// Names are found exactly, also when one was just found or recorded: a
// name differing in one byte (its first 16, its last 8, or one between), one
// byte shorter or longer, or longer by a NUL byte, is another name.
TEST_F(Tables, NamesAreFoundExactly) {
  const std::string letters = "abcdefghijklmnopqrstuvwxABCDEFGHIJKLMNOPQRSTUVWX";
  for (int len = 1; len <= 40; ++len) {
    init_extract(*r);
    std::string name = letters.substr(0, static_cast<std::size_t>(len));
    record(name, IDENTIFIER);
    EXPECT_EQ(known(name), 1) << name;
    EXPECT_EQ(known(name), 1) << name;
    EXPECT_EQ(known(name.substr(0, name.size() - 1)), 0) << name;
    EXPECT_EQ(known(name + "y"), 0) << name;
    EXPECT_EQ(known(name + std::string(1, '\0')), 0) << name;
    for (int i = 0; i < len; ++i) {
      std::string other = name;
      other[static_cast<std::size_t>(i)] = 'Z';
      EXPECT_EQ(known(other), 0) << other;
      record(other, IDENTIFIER);
      EXPECT_EQ(known(other), 1) << other;
    }
    EXPECT_EQ(count_symbols(*r), len + 1) << name;
  }
}

TEST_F(Tables, ReportOrderIsTypeThenUnsignedBytes) {
  const Extract_rec zeta{const_cast<char*>("Zeta"), 4, IDENTIFIER, nullptr, 0};
  const Extract_rec a1{const_cast<char*>("a1"), 2, IDENTIFIER, nullptr, 0};
  const Extract_rec alpha{const_cast<char*>("alpha"), 5, IDENTIFIER, nullptr, 0};
  const Extract_rec high{const_cast<char*>("\xe9t\xe9"), 3, IDENTIFIER, nullptr, 0};
  const Extract_rec macro{const_cast<char*>("zz"), 2, MACRO, nullptr, 0};
  const Extract_rec string{const_cast<char*>("\"A\""), 3, STRING, nullptr, 0};
  EXPECT_LT(compar(&zeta, &a1), 0);
  EXPECT_LT(compar(&a1, &alpha), 0);
  EXPECT_LT(compar(&alpha, &high), 0);
  EXPECT_LT(compar(&macro, &zeta), 0);
  EXPECT_GT(compar(&string, &zeta), 0);
  EXPECT_EQ(compar(&alpha, &alpha), 0);
}

// The report's order over names alike in their first bytes, of each
// type, and strings with bytes above 127: as compar orders them.
using Report = Run_in_dir;

TEST_F(Report, SortsNamesAlikeInTheirFirstBytes) {
  std::vector<std::string> names = {"abcdefg", "abcdefgh", "abcdefga", "abcdef", "abcdefh", "abcdefg_1",
                                    "Abcdefg", "ab", "a", "abcdefghijklmnop", "abcdefgz"};
  std::vector<std::string> texts = {"abcdefg", "abcdefgh", "abc\xe9" "efg", "abc\xe9" "efgh", "abc\x7f", "ab"};
  std::string source = "#define abcdefgy 1\n#define zz 2\n";
  for (const std::string& n : names) source += "int " + n + ";\n";
  for (const std::string& t : texts) source += "char* s = \"" + t + "\";\n";
  write_file("a.c", source);
  std::vector<std::string> macros = {"abcdefgy", "zz"}, identifiers = names, strings;
  identifiers.push_back("s");
  for (const std::string& t : texts) strings.push_back("\"" + t + "\"");
  for (auto* group : {&macros, &identifiers, &strings}) std::sort(group->begin(), group->end());  // bytes unsigned
  std::string report = "\n/* MACROS */\n\n";
  for (const std::string& n : macros) report += n + "\n";
  report += "\n/* IDENTIFIERS */\n\n";
  for (const std::string& n : identifiers) report += n + "\n";
  report += "\n/* STRINGS */\n\n";
  for (const std::string& n : strings) report += n + "\n";
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-X", "a.c"}, {"-c", "-X", "a.c"}}) {
    Run_result result = run(words);
    EXPECT_EQ(result.status, 0) << words[0];
    EXPECT_EQ(result.out, report) << words[0];
  }
}

TEST_F(Tables, ReportHoldsAtMost32767Names) {
  auto names_up_to = [this](int n) {
    init_extract(*r);
    for (int i = 0; i < n; ++i) record("v" + std::to_string(i), IDENTIFIER);
  };
  names_up_to(32767);
  EXPECT_EQ(count_symbols(*r), 32767);
  names_up_to(32768);
  testing::internal::CaptureStderr();
  EXPECT_THROW(count_symbols(*r), Fatal_exit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "maximum number of symbols exceeded\n");
}

// ---------------------------------------------------------------- memory

// A heap with room for a given number of table allocations.
struct Limited_heap : Posix_host {
  int allocations_left;
  explicit Limited_heap(int n) : allocations_left(n) {}
  void* alloc(std::size_t n) override { return allocations_left-- > 0 ? std::malloc(n) : nullptr; }
};

// A heap with no room for the sort array of three names.
struct No_sort_array : Posix_host {
  void* alloc(std::size_t n) override { return n == 3 * sizeof(void*) ? nullptr : std::malloc(n); }
};

using Memory = Run_in_dir;

// Every allocation of a run fails in turn: each stops the run with status 1
// and nothing is left unowned.  The report's sort array has its own message.
TEST_F(Memory, EachFailedAllocationStopsTheRunWithOutOfMemory) {
  write_file("subst", "one two three four a_name_longer_than_twenty_four\n");  // a copy for the long one
  write_file("a.c", "one three five\n");
  for (const auto& words : {std::vector<std::string>{"-X", "a.c"},
                            std::vector<std::string>{"subst", "a.c"},
                            std::vector<std::string>{"-n2", "-Msubst", "a.c"}}) {
    for (int budget = 0;; ++budget) {
      Limited_heap heap(budget);
      Run_result r = run(words, [&](Ranfel& s) { s.host = &heap; });
      if (heap.allocations_left >= 0) {
        EXPECT_EQ(r.status, 0) << words[0];
        EXPECT_GE(budget, 3) << words[0];
        break;
      }
      EXPECT_EQ(r.status, 1) << words[0] << " " << budget;
      if (r.err != "cant allocate 3 \n" || words[0] != "-X") {
        EXPECT_EQ(r.err, "out of memory\n") << words[0] << " " << budget;
      }
    }
  }
}

TEST_F(Memory, NoRoomForTheReportsSortArray) {
  write_file("a.c", "a b c\n");
  No_sort_array heap;
  Run_result r = run({"-X", "a.c"}, [&](Ranfel& s) { s.host = &heap; });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cant allocate 3 \n");
}

}  // namespace
