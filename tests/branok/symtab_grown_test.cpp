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

TEST(PutTokenGrown, NamesCountWhole) {
  // Names alike in their first 31 characters are one entry without -c, the
  // later include name first where they hash apart; with -c every
  // character counts, and the chains are in the order of the whole names.
  std::string base(31, 'a');
  std::vector<std::string> names = {"b", base + "3", "A", base + "1", "_x", "a", base + "2", "B",
                                    base + "1"};
  branok_test::TestMachine m;
  RunState st(m);
  st.do_modern = 1;
  for (size_t i = 0; i < names.size(); ++i) put_token(st, names[i], static_cast<int>(i + 1));
  link_grown_chains(st);
  std::vector<std::string> order;
  for (const alpha_hdr& chain : st.alpha_vector)
    for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk) order.push_back(whole_name(id));
  EXPECT_EQ(order, (std::vector<std::string>{"_x", "A", "a", base + "1", base + "2", base + "3",
                                             "B", "b"}));
  EXPECT_EQ(st.id_cnt, 8);
}
