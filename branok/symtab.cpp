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

// name: NUL-terminated.
int name_compare(const char* stored, const char* name) {
  return std::strncmp(stored, name, token_max);
}

// The next block of chunks, or null when no chunk can be had for it. The
// list of chunks has its room before the chunk is made (and may run out of
// memory there, as any other allocation), so that a chunk made is never
// lost.
template <typename Block>
Block* take_block(BlockChunks<Block>& c) {
  if (c.used == c.last) {
    if (c.chunks.size() == c.chunks.capacity()) c.chunks.reserve(std::max<size_t>(8, 2 * c.chunks.size()));
    size_t count = c.last == 0 ? 1 : std::min(2 * c.last, table_chunk_max);
    Block* chunk = new (std::nothrow) Block[count];
    if (!chunk) return nullptr;
    c.chunks.push_back(chunk);
    c.last = count;
    c.used = 0;
  }
  return &c.chunks.back()[c.used++];
}

template <typename Block>
void free_chunks(BlockChunks<Block>& c) {
  for (Block* chunk : c.chunks) delete[] chunk;
  c = BlockChunks<Block>();
}

rf_blk* alloc_rf(RunState& st, int arf_ref) {
  rf_blk* b = st.m->may_allocate() ? take_block(st.rf_chunks) : nullptr;
  if (!b) pexit_with(st, 7, "\nUnable to allocate reference block\n");
  b->ref_item[0] = arf_ref;
  b->ref_item[1] = b->ref_item[2] = b->ref_item[3] = b->ref_item[4] = 0;
  b->ref_cnt = 1;
  b->next_rfb = nullptr;
  st.rf_count++;
  return b;
}

id_blk* alloc_id(RunState& st, const char* aid_token, size_t len) {
  id_blk* b = nullptr;
  std::string whole;
  if (st.do_modern) {  // with -c the name is kept whole
    whole.assign(aid_token, len);
    if (st.m->may_allocate()) {
      id_blk_c* c = take_block(st.id_c_chunks);
      if (c) c->whole.swap(whole);
      b = c;
    }
  } else if (st.m->may_allocate()) {
    b = take_block(st.id_chunks);
  }
  if (!b) pexit_with(st, 6, "\nUnable to allocate identifier block\n");
  std::memset(b->id_name, 0, sizeof b->id_name);
  std::memcpy(b->id_name, aid_token, std::min(len, sizeof b->id_name));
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

void chain_alpha(RunState& st, id_blk* ca_ptr, const char* ca_token) {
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
                         [](const id_blk* b, const char* name) {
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

int put_token_grown(RunState& st, const std::string& p_token, int p_ref) {
  if (st.grown_vector.empty() || static_cast<size_t>(st.id_cnt + 1) * 2 > st.grown_vector.size())
    grow_table(st);
  std::uint32_t h = grown_hash_of(p_token);
  size_t capacity = st.grown_vector.size();
  for (size_t slot = h % capacity;; slot = slot + 1 == capacity ? 0 : slot + 1) {
    id_blk*& entry = st.grown_vector[slot];
    if (!entry) {
      room_for_one(st.grown_order);
      st.id_cnt++;
      entry = alloc_id(st, p_token.data(), p_token.size());
      st.grown_hash[slot] = h;
      int order = static_cast<int>(st.grown_order.size());
      static_cast<id_blk_c*>(entry)->order = order;
      st.grown_order.push_back(entry);  // chained when the table is printed
      st.al_count++;
      entry->top_lnk = entry->lst_lnk = alloc_rf(st, p_ref);
      return order;
    }
    if (st.grown_hash[slot] == h && whole_name(entry) == p_token) {
      entry->lst_lnk = add_rf(st, entry->lst_lnk, p_ref);
      return static_cast<id_blk_c*>(entry)->order;
    }
    st.hash_hits++;
  }
}

}  // namespace

// The chains of the growing table are made when the table is printed, once
// (no name comes after that): each by the character codes of the whole
// names.  The list of names is put in that order where it stands; the
// sort looks first at a key of each name's chain and first seven bytes,
// kept beside it, and at the names themselves only where the keys agree.
void link_grown_chains(RunState& st) {
  if (st.grown_linked) return;
  st.grown_linked = true;
  std::vector<id_blk*>& all = st.grown_order;
  auto chain_of = [](const id_blk* b) { return chain_index(static_cast<unsigned char>(b->id_name[0])); };
  struct Keyed {
    std::uint64_t key;
    id_blk* block;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(all.size());
  for (id_blk* b : all) {
    const std::string& name = whole_name(b);
    std::uint64_t key = static_cast<std::uint64_t>(chain_of(b)) << 56;
    for (size_t i = 0; i < 7 && i < name.size(); ++i)
      key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (48 - 8 * i);
    keyed.push_back({key, b});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : whole_name(a.block) < whole_name(b.block);
  });
  for (size_t k = 0; k < all.size(); ++k) all[k] = keyed[k].block;
  std::vector<Keyed>().swap(keyed);
  for (size_t k = 0; k < all.size(); ++k) {
    alpha_hdr& chain = st.alpha_vector[chain_of(all[k])];
    bool last = k + 1 == all.size() || chain_of(all[k + 1]) != chain_of(all[k]);
    all[k]->alpha_lnk = last ? nullptr : all[k + 1];
    if (!chain.alpha_top) chain.alpha_top = all[k];
    if (last) chain.alpha_lst = all[k];
  }
}

// Once the table is printed no name is looked for: the slots of the
// growing table go, and only their number stays, for the summary.
void release_grown_slots(RunState& st) {
  if (st.grown_vector.empty()) return;
  st.grown_capacity = st.grown_vector.size();
  std::vector<id_blk*>().swap(st.grown_vector);
  std::vector<std::uint32_t>().swap(st.grown_hash);
}

int allowable_symbols(const RunState& st) {
  size_t capacity = st.grown_vector.empty() ? st.grown_capacity : st.grown_vector.size();
  return st.do_modern && capacity > 0 ? static_cast<int>(capacity) : id_slots;
}

// The home slot: a 16-bit sum j = 10 j + code over the whole name, with
// codes above 127 counted negative, and its magnitude modulo 5000.  The tag
// is a byte of the same sum over the first 31 characters, the part of a
// name that is stored and compared, so that names alike there have equal
// tags.
int hash_slot(const char* name, size_t size, unsigned char* tag) {
  int16_t j = 0, j31 = 0;
  size_t stored = std::min(size, static_cast<size_t>(token_max));
  for (size_t i = 0; i < size; ++i) {
    if (i == stored) j31 = j;
    int v = 10 * j + static_cast<signed char>(name[i]);
    j = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
  }
  if (size == stored) j31 = j;
  if (tag) *tag = static_cast<unsigned char>(j31 ^ (j31 >> 8));
  int magnitude = j < 0 ? -static_cast<int>(j) : j;
  return magnitude % id_slots;
}

int hash_slot(const std::string& name) { return hash_slot(name.data(), name.size(), nullptr); }

int chain_index(unsigned char first) {
  if (first == '_') return 0;
  if (first >= 'A' && first <= 'Z') return 2 * (first - 'A') + 1;
  if (first >= 'a' && first <= 'z') return 2 * (first - 'a') + 2;
  return alpha_chains - 1;  // every other first character, after z
}

namespace {

// The walk of the table from a name's home slot, as the table is bound to
// make it: to the slot that holds the name, or to the empty slot where it
// is made. name: NUL-terminated, size characters. The slot is returned and
// the number of slots holding other names that the walk passed.
int put_walk(RunState& st, const char* name, size_t size, int p_ref, int* collisions) {
  unsigned char tag;
  int slot = hash_slot(name, size, &tag);
  int d = 1;
  *collisions = 0;
  for (;;) {
    id_blk*& entry = st.id_vector[slot];
    if (!entry) {
      list_pending(st);  // nothing below may end the run with the listing behind
      room_for_one(st.alpha_order[chain_index(static_cast<unsigned char>(name[0]))]);
      st.id_cnt++;
      entry = alloc_id(st, name, size);
      st.id_tags[slot] = tag;
      chain_alpha(st, entry, name);
      entry->top_lnk = entry->lst_lnk = alloc_rf(st, p_ref);
      return slot;
    }
    if (st.id_tags[slot] == tag && name_compare(entry->id_name, name) == 0) {
      entry->lst_lnk = add_rf(st, entry->lst_lnk, p_ref);
      return slot;
    }
    slot += d;
    d += 2;
    st.hash_hits++;
    ++*collisions;
    if (slot >= id_slots) slot -= id_slots;
    if (d >= id_slots) {
      st.emsgs = "\nSymbol table overflow\n";
      pexit(st, 5);
    }
  }
}

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Where the index looks first for a name of at most 31 characters with
// zero bytes after it to 32.
size_t index_home(const char* padded) {
  std::uint64_t h = word_at(padded) * 0x9E3779B97F4A7C15ull;
  h ^= word_at(padded + 8) * 0xC2B2AE3D27D4EB4Full;
  h ^= word_at(padded + 16) * 0x165667B19E3779F9ull;
  h ^= word_at(padded + 24) * 0x27D4EB2F165667C5ull;
  return static_cast<size_t>(h >> (64 - name_index_bits));
}

// A stored name (31 characters, zero bytes after a shorter one) against a
// padded name.
bool same_name(const char* stored, const char* padded) {
  return word_at(stored) == word_at(padded) && word_at(stored + 8) == word_at(padded + 8) &&
         word_at(stored + 16) == word_at(padded + 16) && word_at(stored + 23) == word_at(padded + 23);
}

}  // namespace

// A name of at most 31 characters is found through the index, which keeps
// for each the slot its walk ends at and the collisions on the way (the
// slots before it never empty, so the walk is the same every time); only
// the first occurrence of a name walks the table.
void put_name(RunState& st, const char* padded, size_t len, int p_ref) {
  if (st.list_only) return;
  size_t at = index_home(padded);
  for (;; at = (at + 1) & (name_index_size - 1)) {
    std::uint16_t e = st.name_index[at];
    if (e == 0) break;
    id_blk* b = st.id_vector[e - 1];
    if (!same_name(b->id_name, padded)) continue;
    st.hash_hits += st.name_walk[e - 1];
    rf_blk* last = b->lst_lnk;
    if (last->ref_cnt < 5) last->ref_item[last->ref_cnt++] = p_ref;
    else b->lst_lnk = last->next_rfb = alloc_rf(st, p_ref);
    return;
  }
  int collisions;
  int slot = put_walk(st, padded, len, p_ref, &collisions);
  st.name_index[at] = static_cast<std::uint16_t>(slot + 1);
  st.name_walk[slot] = static_cast<std::uint16_t>(collisions);
}

int put_token(RunState& st, const std::string& p_token, int p_ref) {
  if (st.list_only) return -1;
  if (st.do_modern) return put_token_grown(st, p_token, p_ref);
  if (p_token.size() <= static_cast<size_t>(token_max) && p_token.find('\0') == std::string::npos) {
    char padded[token_max + 1] = {};
    std::memcpy(padded, p_token.data(), p_token.size());
    put_name(st, padded, p_token.size(), p_ref);
    return -1;
  }
  int collisions;
  put_walk(st, p_token.c_str(), p_token.size(), p_ref, &collisions);
  return -1;
}

// The blocks go with their chunks.
void free_table(RunState& st) {
  free_chunks(st.id_chunks);
  free_chunks(st.id_c_chunks);
  free_chunks(st.rf_chunks);
  st.id_vector = {};
  st.id_tags = {};
  st.name_index = {};
  st.name_walk = {};
  st.alpha_vector = {};
  st.grown_vector.clear();
  st.grown_hash.clear();
  st.grown_capacity = 0;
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
