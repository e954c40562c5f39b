// The symbol table: a 5000-slot hash of identifier blocks with quadratic
// probing, reference blocks of five line numbers each, and alphabetic chains
// kept sorted as names arrive.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "run_state.h"

namespace branok {

namespace {

// Room for one more block in a list of blocks, taken before the block is
// made, so that a block is never made and then left off its list.
void room_for_one(std::vector<id_blk*>& list) {
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : 2 * list.capacity());
}

int name_compare(const char* stored, const std::string& name) {
  return std::strncmp(stored, name.c_str(), token_max);
}

rf_blk* alloc_rf(RunState& st, int arf_ref) {
  rf_blk* b = st.m->may_allocate() ? new (std::nothrow) rf_blk : nullptr;
  if (!b) pexit_with(st, 7, "\nUnable to allocate reference block\n");
  b->ref_item[0] = arf_ref;
  b->ref_item[1] = b->ref_item[2] = b->ref_item[3] = b->ref_item[4] = 0;
  b->ref_cnt = 1;
  b->next_rfb = nullptr;
  st.rf_count++;
  return b;
}

id_blk* alloc_id(RunState& st, const std::string& aid_token) {
  id_blk* b = nullptr;
  std::string whole;
  if (st.do_modern) {  // with -c the name is kept whole
    whole = aid_token;
    if (st.m->may_allocate()) {
      id_blk_c* c = new (std::nothrow) id_blk_c;
      if (c) c->whole.swap(whole);
      b = c;
    }
  } else if (st.m->may_allocate()) {
    b = new (std::nothrow) id_blk;
  }
  if (!b) pexit_with(st, 6, "\nUnable to allocate identifier block\n");
  std::memset(b->id_name, 0, sizeof b->id_name);
  std::memcpy(b->id_name, aid_token.data(), std::min(aid_token.size(), sizeof b->id_name));
  b->alpha_lnk = nullptr;
  b->top_lnk = nullptr;
  b->lst_lnk = nullptr;
  st.id_count++;
  return b;
}

rf_blk* add_rf(RunState& st, rf_blk* adr_ptr, int adr_ref) {
  if (adr_ptr->ref_cnt == 5) {
    adr_ptr->next_rfb = alloc_rf(st, adr_ref);
    return adr_ptr->next_rfb;
  }
  adr_ptr->ref_item[adr_ptr->ref_cnt++] = adr_ref;
  return adr_ptr;
}

void chain_alpha(RunState& st, id_blk* ca_ptr, const std::string& ca_token) {
  int index = chain_index(static_cast<unsigned char>(ca_token[0]));
  alpha_hdr& chain = st.alpha_vector[index];
  std::vector<id_blk*>& order = st.alpha_order[index];
  size_t at;
  if (!chain.alpha_top) {
    at = 0;
  } else if (name_compare(chain.alpha_top->id_name, ca_token) > 0) {
    at = 0;
  } else if (name_compare(chain.alpha_lst->id_name, ca_token) < 0) {
    at = order.size();
  } else {
    // Before the first name not less than the new one. Two long include
    // names alike in their first 31 characters hash apart and both come
    // here: the later goes before the earlier, at the top when that is first.
    at = static_cast<size_t>(
        std::lower_bound(order.begin(), order.end(), ca_token,
                         [](const id_blk* b, const std::string& name) {
                           return name_compare(b->id_name, name) < 0;
                         }) -
        order.begin());
  }
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), ca_ptr);
  ca_ptr->alpha_lnk = at + 1 < order.size() ? order[at + 1] : nullptr;
  if (at > 0) order[at - 1]->alpha_lnk = ca_ptr;
  else chain.alpha_top = ca_ptr;
  if (at + 1 == order.size()) chain.alpha_lst = ca_ptr;
  st.al_count++;
}

// With -c the table doubles whenever it is half full, so that it never
// overflows while memory lasts; names are found by a 32-bit hash of the
// whole name and linear probing.
std::uint32_t grown_hash_of(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
  return h;
}

void grow_table(RunState& st) {
  size_t capacity = st.grown_vector.empty() ? id_slots : st.grown_vector.size() * 2;
  std::vector<id_blk*> slots(capacity, nullptr);
  std::vector<std::uint32_t> hashes(capacity, 0);
  for (size_t i = 0; i < st.grown_vector.size(); ++i) {
    if (!st.grown_vector[i]) continue;
    size_t j = st.grown_hash[i] % capacity;
    while (slots[j]) j = j + 1 == capacity ? 0 : j + 1;
    slots[j] = st.grown_vector[i];
    hashes[j] = st.grown_hash[i];
  }
  st.grown_vector.swap(slots);
  st.grown_hash.swap(hashes);
}

void put_token_grown(RunState& st, const std::string& p_token, int p_ref) {
  if (st.grown_vector.empty() || static_cast<size_t>(st.id_cnt + 1) * 2 > st.grown_vector.size())
    grow_table(st);
  std::uint32_t h = grown_hash_of(p_token);
  size_t capacity = st.grown_vector.size();
  for (size_t slot = h % capacity;; slot = slot + 1 == capacity ? 0 : slot + 1) {
    id_blk*& entry = st.grown_vector[slot];
    if (!entry) {
      room_for_one(st.grown_order);
      st.id_cnt++;
      entry = alloc_id(st, p_token);
      st.grown_hash[slot] = h;
      st.grown_order.push_back(entry);  // chained when the table is printed
      st.al_count++;
      entry->top_lnk = entry->lst_lnk = alloc_rf(st, p_ref);
      return;
    }
    if (st.grown_hash[slot] == h && whole_name(entry) == p_token) {
      entry->lst_lnk = add_rf(st, entry->lst_lnk, p_ref);
      return;
    }
    st.hash_hits++;
  }
}

}  // namespace

// The chains of the growing table are made when the table is printed, once
// (no name comes after that): each by the character codes of the whole
// names.  The list of names is put in that order where it stands, so that
// nothing is allocated.
void link_grown_chains(RunState& st) {
  if (st.grown_linked) return;
  st.grown_linked = true;
  std::vector<id_blk*>& all = st.grown_order;
  auto chain_of = [](const id_blk* b) { return chain_index(static_cast<unsigned char>(b->id_name[0])); };
  std::sort(all.begin(), all.end(), [&](const id_blk* a, const id_blk* b) {
    int ca = chain_of(a), cb = chain_of(b);
    return ca != cb ? ca < cb : whole_name(a) < whole_name(b);
  });
  for (size_t k = 0; k < all.size(); ++k) {
    alpha_hdr& chain = st.alpha_vector[chain_of(all[k])];
    bool last = k + 1 == all.size() || chain_of(all[k + 1]) != chain_of(all[k]);
    all[k]->alpha_lnk = last ? nullptr : all[k + 1];
    if (!chain.alpha_top) chain.alpha_top = all[k];
    if (last) chain.alpha_lst = all[k];
  }
}

int allowable_symbols(const RunState& st) {
  return st.do_modern && !st.grown_vector.empty() ? static_cast<int>(st.grown_vector.size())
                                                  : id_slots;
}

// The home slot: a 16-bit sum j = 10 j + code over the whole name, with
// codes above 127 counted negative, and its magnitude modulo 5000.  The tag
// is a byte of the same sum over the first 31 characters, the part of a
// name that is stored and compared, so that names alike there have equal
// tags.
int hash_slot(const std::string& name, unsigned char* tag) {
  int16_t j = 0, j31 = 0;
  size_t stored = std::min(name.size(), static_cast<size_t>(token_max));
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == stored) j31 = j;
    int v = 10 * j + static_cast<signed char>(name[i]);
    j = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
  }
  if (name.size() == stored) j31 = j;
  if (tag) *tag = static_cast<unsigned char>(j31 ^ (j31 >> 8));
  int magnitude = j < 0 ? -static_cast<int>(j) : j;
  return magnitude % id_slots;
}

int hash_slot(const std::string& name) { return hash_slot(name, nullptr); }

int chain_index(unsigned char first) {
  if (first == '_') return 0;
  if (first >= 'A' && first <= 'Z') return 2 * (first - 'A') + 1;
  if (first >= 'a' && first <= 'z') return 2 * (first - 'a') + 2;
  return alpha_chains - 1;  // every other first character, after z
}

void put_token(RunState& st, const std::string& p_token, int p_ref) {
  if (st.list_only) return;
  if (st.do_modern) {
    put_token_grown(st, p_token, p_ref);
    return;
  }
  unsigned char tag;
  int slot = hash_slot(p_token, &tag);
  int d = 1;
  for (;;) {
    id_blk*& entry = st.id_vector[slot];
    if (!entry) {
      room_for_one(st.alpha_order[chain_index(static_cast<unsigned char>(p_token[0]))]);
      st.id_cnt++;
      entry = alloc_id(st, p_token);
      st.id_tags[slot] = tag;
      chain_alpha(st, entry, p_token);
      entry->top_lnk = entry->lst_lnk = alloc_rf(st, p_ref);
      return;
    }
    if (st.id_tags[slot] == tag && name_compare(entry->id_name, p_token) == 0) {
      entry->lst_lnk = add_rf(st, entry->lst_lnk, p_ref);
      return;
    }
    slot += d;
    d += 2;
    st.hash_hits++;
    if (slot >= id_slots) slot -= id_slots;
    if (d >= id_slots) {
      st.emsgs = "\nSymbol table overflow\n";
      pexit(st, 5);
    }
  }
}

namespace {

void free_block(id_blk* id, bool whole) {
  for (rf_blk* r = id->top_lnk; r;) {
    rf_blk* next = r->next_rfb;
    delete r;
    r = next;
  }
  if (whole) delete static_cast<id_blk_c*>(id);
  else delete id;
}

}  // namespace

// Every identifier block is on one alphabetic chain as soon as it is made
// (with -c, in the growing table's list of its names), so the chains reach
// all blocks without a walk over the slots.
void free_table(RunState& st) {
  if (st.do_modern) {
    for (id_blk* id : st.grown_order) free_block(id, true);
  } else {
    for (alpha_hdr& chain : st.alpha_vector) {
      for (id_blk* id = chain.alpha_top; id;) {
        id_blk* next = id->alpha_lnk;
        free_block(id, false);
        id = next;
      }
    }
  }
  st.id_vector = {};
  st.alpha_vector = {};
  st.grown_vector.clear();
  st.grown_hash.clear();
  st.grown_order.clear();
  st.grown_linked = false;
  for (auto& order : st.alpha_order) order.clear();
}

RunState::~RunState() {
  free_table(*this);
  if (lgfile) m->log_close(lgfile);
  if (list_fd >= 0) m->file_close(list_fd);
}

}  // namespace branok
