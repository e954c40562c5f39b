// With -c the symbol table grows instead of overflowing.
#include <gtest/gtest.h>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

// The names of the chains in report order, with their first reference.
std::vector<std::pair<std::string, int>> chain_entries(const RunState& st) {
  std::vector<std::pair<std::string, int>> entries;
  for (const alpha_hdr& chain : st.alpha_vector)
    for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk)
      entries.emplace_back(std::string(id->id_name, strnlen(id->id_name, token_max)),
                           id->top_lnk->ref_item[0]);
  return entries;
}

}  // namespace

TEST(PutTokenGrown, TheTableGrowsPastTheNamesThatOverflowAFixedOne) {
  branok_test::TestMachine m;
  RunState st(m);
  st.do_modern = 1;
  EXPECT_EQ(allowable_symbols(st), id_slots);
  const int names = 30000;  // far beyond the first overflow of the fixed table
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < names; ++i) put_token(st, "n" + std::to_string(i), i + 1);
  EXPECT_EQ(st.id_cnt, names);
  EXPECT_EQ(st.id_count, names);
  EXPECT_EQ(st.al_count, names);
  EXPECT_GE(allowable_symbols(st), 2 * names);
  EXPECT_EQ(allowable_symbols(st) % id_slots, 0);

  // Every name once, sorted on its chain, with both its references.
  link_grown_chains(st);
  auto entries = chain_entries(st);
  ASSERT_EQ(entries.size(), static_cast<size_t>(names));
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].first, entries[i].first);
  for (const auto& e : entries) EXPECT_EQ(e.second, std::stoi(e.first.substr(1)) + 1) << e.first;
  for (const id_blk* id : st.grown_vector) {
    if (!id) continue;
    EXPECT_EQ(id->top_lnk->ref_cnt, 2);
  }
}

TEST(PutTokenGrown, ASmallRunKeepsTheFixedCapacity) {
  branok_test::TestMachine m;
  RunState st(m);
  st.do_modern = 1;
  for (int i = 0; i < 2500; ++i) put_token(st, "x" + std::to_string(i), 1);
  EXPECT_EQ(allowable_symbols(st), id_slots);
  put_token(st, "one_more", 1);
  EXPECT_EQ(allowable_symbols(st), 2 * id_slots);
}

TEST(PutTokenGrown, ChainsComeInTheOrderOfLinkingOneByOne) {
  // Names alike in their first 31 characters that hash apart (include
  // names) stand the later one first, as linking them one by one puts them.
  std::string base(31, 'a');
  std::vector<std::string> names = {"b", base + "1", "A", base + "2", "_x", "a", base + "3", "B"};
  std::vector<std::pair<std::string, int>> order[2];
  for (int modern = 0; modern < 2; ++modern) {
    branok_test::TestMachine m;
    RunState st(m);
    st.do_modern = modern;
    for (size_t i = 0; i < names.size(); ++i) put_token(st, names[i], static_cast<int>(i + 1));
    if (modern) link_grown_chains(st);
    order[modern] = chain_entries(st);
  }
  EXPECT_EQ(order[1], order[0]);
}
