// The symbol table: home slots, probing, chains and reference blocks.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// Walks the chains by rising index and each one along alpha_lnk, so the result shows both the
// choice of chain and the order within it. The strnlen bound lets a stored name fill all token_max
// characters without a terminator.
std::vector<std::string> chain_names(const RunState& st) {
  std::vector<std::string> names;
  for (const alpha_hdr& chain : st.alpha_vector)
    for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk)
      names.emplace_back(id->id_name, strnlen(id->id_name, token_max));
  return names;
}

// Scans the slots rather than the hash, cutting the wanted name to token_max characters before
// comparing. If two blocks store equal names, only the one in the lower slot is reported; an
// unknown name gives an empty list.
std::vector<int> refs_of(const RunState& st, const std::string& name) {
  for (const id_blk* id : st.id_vector) {
    if (!id || name.compare(0, token_max, std::string(id->id_name, strnlen(id->id_name, token_max))) != 0)
      continue;
    std::vector<int> refs;
    for (const rf_blk* r = id->top_lnk; r; r = r->next_rfb)
      for (int i = 0; i < r->ref_cnt; ++i) refs.push_back(r->ref_item[i]);
    return refs;
  }
  return {};
}

}  // namespace

TEST(HashSlot, SixteenBitSumModulo5000) {
  // A one-character name hashes to its character code: 'x' is 120.
  struct { const char* name; int slot; } cases[] = {
      {"abc", 779}, {"main", 1212}, {"x", 120}, {"printf", 422}, {"Uxwr", 2768}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_slot(c.name), c.slot) << c.name;
}

// Letters take chain 1 + 2 * (position in the alphabet), plus one if small: 'Z' gives 1 + 2 * 25 =
// 51 and 'z' gives 52. Digits, points and codes above ASCII share chain 53.
TEST(ChainIndex, UnderscoreThenCapitalBeforeSmallThenEverythingElse) {
  EXPECT_EQ(chain_index('_'), 0);
  EXPECT_EQ(chain_index('A'), 1);
  EXPECT_EQ(chain_index('a'), 2);
  EXPECT_EQ(chain_index('Z'), 51);
  EXPECT_EQ(chain_index('z'), 52);
  EXPECT_EQ(chain_index('.'), 53);
  EXPECT_EQ(chain_index('1'), 53);
  EXPECT_EQ(chain_index(200), 53);
}

TEST(PutToken, ChainsStaySortedByCharacterCodes) {
  branok_test::TestMachine m;
  RunState st(m);
  for (const char* name : {"Aa", "beta", "_start", "A_", "alpha", "Beta", "AB", "A1", "count",
                           "Count", "../x.h", "1.h", "zz", "Alpha"})
    put_token(st, name, 1);
  // Within a chain plain codes decide: after 'A' come '1' (49), 'B' (66), '_' (95), 'a' (97) and
  // 'l' (108). On the last chain '.' (46) precedes '1' (49).
  std::vector<std::string> expected = {"_start", "A1", "AB", "A_", "Aa", "Alpha", "alpha", "Beta",
                                       "beta", "Count", "count", "zz", "../x.h", "1.h"};
  EXPECT_EQ(chain_names(st), expected);
  EXPECT_EQ(st.id_cnt, 14);
  EXPECT_EQ(st.al_count, 14);
  EXPECT_EQ(st.id_count, 14);
}

TEST(PutToken, ReferencesInOrderFiveToABlock) {
  branok_test::TestMachine m;
  RunState st(m);
  // Repeated lines are kept, so six references fill one block of five and start a second that
  // holds only 12.
  for (int line : {7, 7, 8, 9, 9, 12}) put_token(st, "a", line);
  EXPECT_EQ(refs_of(st, "a"), (std::vector<int>{7, 7, 8, 9, 9, 12}));
  EXPECT_EQ(st.rf_count, 2);
  // The home slot can be read directly because "a" is the only name in the table and cannot have
  // been displaced.
  const id_blk* a = st.id_vector[hash_slot("a")];
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->top_lnk->ref_cnt, 5);
  EXPECT_EQ(a->lst_lnk->ref_cnt, 1);
  EXPECT_EQ(a->lst_lnk->ref_item[1], 0);
}

TEST(PutToken, NamesAgreeingInTheirFirst31CharactersAreOneEntry) {
  branok_test::TestMachine m;
  RunState st(m);
  std::string base(31, 'q');
  put_token(st, base, 1);
  put_token(st, base + "tail", 2);  // an include name may be longer than a token
  // The hash takes in the whole name but the comparison only 31 characters, so the two merge only
  // if they share a home slot; otherwise the second finds its own slot empty and becomes a new
  // entry.
  EXPECT_EQ(st.id_cnt, 1 + (hash_slot(base) != hash_slot(base + "tail")));
}

// Two long include names that differ only after their 31st character are two
// blocks with equal stored names; the later one is chained before the earlier.
TEST(PutToken, ALaterNameAlikeIn31CharactersStandsBeforeTheEarlierOne) {
  // The base is 2 + 29 = 31 characters, so the X or Y that follows is not part of the stored name.
  const std::string base = "bm" + std::string(29, 'm');
  const std::string early = base + "X.h", late = base + "Y.h";
  ASSERT_NE(hash_slot(early), hash_slot(late));
  struct Case {
    std::vector<std::string> names;  // put on lines 1, 2, ...
    std::vector<int> order;          // the first line of each entry along the chain
  } cases[] = {
      {{early, late}, {2, 1}},
      {{"ba", early, late}, {1, 3, 2}},
      {{early, "bz", late}, {3, 1, 2}},
      {{"ba", early, "bz", late}, {1, 4, 2, 3}},
      {{early, late, late + "Z"}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    branok_test::TestMachine m;
    RunState st(m);
    int line = 0;
    for (const std::string& name : c.names) put_token(st, name, ++line);
    put_token(st, "bzz", 99);  // the last block stays the last
    std::vector<int> order;
    const alpha_hdr& chain = st.alpha_vector[chain_index('b')];
    // Entries are told apart by their first reference line, since their stored names can be equal.
    for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk)
      order.push_back(id->top_lnk->ref_item[0]);
    std::vector<int> expected = c.order;
    expected.push_back(99);
    EXPECT_EQ(order, expected) << c.names.size() << " names";
    EXPECT_EQ(chain.alpha_lst->top_lnk->ref_item[0], 99);
  }
}

TEST(PutToken, CollisionsProbeHomePlusSquares) {
  branok_test::TestMachine m;
  RunState st(m);
  int home = hash_slot("x");
  std::vector<std::string> same_home;
  for (int i = 0; same_home.size() < 3; ++i) {
    std::string name = "v" + std::to_string(i);
    if (hash_slot(name) == home) same_home.push_back(name);
  }
  ASSERT_EQ(same_home.size(), 3u);
  put_token(st, "x", 1);
  for (const std::string& name : same_home) put_token(st, name, 1);
  // The home slot is 120, so the three names land in 121, 124 and 129. Each probe restarts at home
  // and passes the names placed before it, which costs 1, 2 and 3 collisions.
  EXPECT_EQ(st.id_vector[home + 1]->id_name, same_home[0]);
  EXPECT_EQ(st.id_vector[home + 4]->id_name, same_home[1]);
  EXPECT_EQ(st.id_vector[home + 9]->id_name, same_home[2]);
  EXPECT_EQ(st.hash_hits, 1 + 2 + 3);
}

TEST(PutToken, OverflowAtThe2500thCollisionOfOneCall) {
  branok_test::TestMachine m;
  RunState st(m);
  int status = -1;
  int calls = 0, hits_before = 0;
  try {
    for (int i = 0; i < 200000; ++i, ++calls) {
      // Taken before each call, so that after the throw the difference counts the failing call
      // alone. The throw also skips ++calls, leaving calls at the number of completed calls.
      hits_before = st.hash_hits;
      put_token(st, "n" + std::to_string(i), 1);
    }
  } catch (const RunExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 5);
  EXPECT_EQ(m.console_text, "\nSymbol table overflow\n");
  EXPECT_EQ(st.hash_hits - hits_before, 2500);
  // Overflow depends on the collisions of one call, not on a full table, so it comes while slots
  // are still free.
  EXPECT_LT(st.id_cnt, id_slots);
  EXPECT_EQ(st.id_cnt, calls);  // every call before the failing one placed a new name
}

TEST(PutToken, ListingOnlyRecordsNothing) {
  branok_test::TestMachine m;
  RunState st(m);
  // With list_only set, put_token must leave both the count and the chains untouched.
  st.list_only = 1;
  put_token(st, "a", 1);
  EXPECT_EQ(st.id_cnt, 0);
  EXPECT_EQ(chain_names(st).size(), 0u);
}
