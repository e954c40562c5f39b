// The symbol table: a 5000-slot hash of identifier blocks with quadratic
// probing, reference blocks of five line numbers each, and alphabetic chains
// kept sorted as names arrive.
#include <cstdint>
#include <cstring>
#include <new>

#include "run_state.h"

namespace branok {

namespace {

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
  id_blk* b = st.m->may_allocate() ? new (std::nothrow) id_blk : nullptr;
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
  alpha_hdr& chain = st.alpha_vector[chain_index(static_cast<unsigned char>(ca_token[0]))];
  if (!chain.alpha_top) {
    chain.alpha_top = chain.alpha_lst = ca_ptr;
    ca_ptr->alpha_lnk = nullptr;
  } else if (name_compare(chain.alpha_top->id_name, ca_token) > 0) {
    ca_ptr->alpha_lnk = chain.alpha_top;
    chain.alpha_top = ca_ptr;
  } else if (name_compare(chain.alpha_lst->id_name, ca_token) < 0) {
    chain.alpha_lst->alpha_lnk = ca_ptr;
    ca_ptr->alpha_lnk = nullptr;
    chain.alpha_lst = ca_ptr;
  } else {
    // Before the first name not less than the new one. Two long include
    // names alike in their first 31 characters hash apart and both come
    // here: the later goes before the earlier, at the top when that is first.
    id_blk* prev = nullptr;
    id_blk* cur = chain.alpha_top;
    while (name_compare(cur->id_name, ca_token) < 0) {
      prev = cur;
      cur = cur->alpha_lnk;
    }
    if (prev) prev->alpha_lnk = ca_ptr;
    else chain.alpha_top = ca_ptr;
    ca_ptr->alpha_lnk = cur;
  }
  st.al_count++;
}

}  // namespace

// The home slot: a 16-bit sum j = 10 j + code over the whole name, with
// codes above 127 counted negative, and its magnitude modulo 5000.
int hash_slot(const std::string& name) {
  int16_t j = 0;
  for (char ch : name) {
    int v = 10 * j + static_cast<signed char>(ch);
    j = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
  }
  int magnitude = j < 0 ? -static_cast<int>(j) : j;
  return magnitude % id_slots;
}

int chain_index(unsigned char first) {
  if (first == '_') return 0;
  if (first >= 'A' && first <= 'Z') return 2 * (first - 'A') + 1;
  if (first >= 'a' && first <= 'z') return 2 * (first - 'a') + 2;
  return alpha_chains - 1;  // every other first character, after z
}

void put_token(RunState& st, const std::string& p_token, int p_ref) {
  if (st.list_only) return;
  int slot = hash_slot(p_token);
  int d = 1;
  for (;;) {
    id_blk*& entry = st.id_vector[slot];
    if (!entry) {
      st.id_cnt++;
      entry = alloc_id(st, p_token);
      chain_alpha(st, entry, p_token);
      entry->top_lnk = entry->lst_lnk = alloc_rf(st, p_ref);
      return;
    }
    if (name_compare(entry->id_name, p_token) == 0) {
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

// Every identifier block is on one alphabetic chain as soon as it is made,
// so the chains reach all blocks without a walk over the 5000 slots.
void free_table(RunState& st) {
  for (alpha_hdr& chain : st.alpha_vector) {
    for (id_blk* id = chain.alpha_top; id;) {
      for (rf_blk* r = id->top_lnk; r;) {
        rf_blk* next = r->next_rfb;
        delete r;
        r = next;
      }
      id_blk* next = id->alpha_lnk;
      delete id;
      id = next;
    }
  }
  st.id_vector = {};
  st.alpha_vector = {};
}

RunState::~RunState() {
  free_table(*this);
  if (lgfile) m->log_close(lgfile);
  if (list_fd >= 0) m->file_close(list_fd);
}

}  // namespace branok
