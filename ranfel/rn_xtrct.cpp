// The extraction table and its report: names grouped by type (macro names,
// identifiers, string literals), each group in byte order.
#include "rn_xtrct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rn_hash.h"
#include "rn_index.h"
#include "rn_names.h"

namespace ranfel {

void init_extract(Ranfel& r) {
  free_extract_records(r.extract);
  clear_recent(r.extract.ignored);
}

// Two names are one when they agree in their first 132 characters and
// lie in the same chain (longer names that agree that far can lie in two).
// A name shorter than 132 characters can only agree with a name of its own
// length, whose chain is then its own: its key and its comparison leave
// the chain out, so that finding it needs no chain number.
static bool chain_counts(int len) { return len >= significant; }

static std::uint32_t key_of(const char* name, int len, int chain) {
  std::uint32_t key = name_key(name, len);
  return chain_counts(len) ? key ^ (static_cast<std::uint32_t>(chain) * 2654435761u) : key;
}

// The record of a name, or null; chain is the name's chain when
// chain_counts(len), else unused.
static Extract_rec* find(Ranfel& r, const char* name, int len, int chain, std::uint32_t key) {
  auto same = [&](void* p) {
    auto* rec = static_cast<Extract_rec*>(p);
    return (!chain_counts(len) || hash(rec->name, rec->len) == chain) && same_significant(rec->name, rec->len, name, len);
  };
  return static_cast<Extract_rec*>(index_find(r.extract.index, key, same));
}

static int chain_if_it_counts(const char* name, int len) { return chain_counts(len) ? hash(name, len) : -1; }

// The slot among the recent names for a packed name.
static Extract_table::Recent& recent_slot(Extract_table& t, const Packed& p, int len) {
  std::uint64_t h = (p.word[0] ^ (p.word[1] * 0xff51afd7ed558ccdull) ^ static_cast<std::uint64_t>(len)) *
                    0x9e3779b97f4a7c15ull;
  return t.recent[h >> 53];
}

static bool recently_held(const Extract_table::Recent& slot, const Packed& p, int len) {
  return slot.len == static_cast<std::uint64_t>(len) && slot.word[0] == p.word[0] && slot.word[1] == p.word[1];
}

static void note_recent(Extract_table::Recent& slot, const Packed& p, int len) {
  slot = {{p.word[0], p.word[1]}, static_cast<std::uint64_t>(len)};
}

// A name of the ignore file: one of fewer than 132 characters into the set
// of ignored names (a copy kept among the table's records for one whose
// middle the set compares), a string literal, which truncation never asks
// for, nowhere.  False for a name that the index takes.
static bool ignore_name(Ranfel& r, const char* name, int len, int type) {
  Extract_table& t = r.extract;
  if (type != STRING && len >= significant) return false;
  t.ignoring = true;
  if (type == STRING || holds_name(t.ignored, name, len)) return true;
  const char* copy = name;
  if (len > 24) {
    std::uint32_t handle;
    char* text = static_cast<char*>(index_new_record(r, t.index, static_cast<std::size_t>(len), &handle));
    std::memcpy(text, name, static_cast<std::size_t>(len));
    copy = text;
  }
  add_name(r, t.ignored, name, len, copy);
  index_note_present(t.index, name, len);
  return true;
}

void symbol_install(Ranfel& r, const char* name, int len, int type) {
  if (r.Mode == 5 && ignore_name(r, name, len, type)) return;
  Packed p;
  bool short_name = pack(name, len, &p);
  Extract_table::Recent* slot = short_name ? &recent_slot(r.extract, p, len) : nullptr;
  if (slot && recently_held(*slot, p, len)) return;
  int chain = chain_if_it_counts(name, len);
  std::uint32_t key = key_of(name, len, chain);
  bool held = find(r, name, len, chain, key);
  if (slot) note_recent(*slot, p, len);
  if (held) return;  // a name keeps the type it was first met with
  if (chain < 0) chain = hash(name, len);
  auto n = static_cast<std::size_t>(len);
  std::uint32_t handle;
  auto* rec = static_cast<Extract_rec*>(index_new_record(r, r.extract.index, sizeof(Extract_rec) + n + 1, &handle));
  char* text = reinterpret_cast<char*>(rec + 1);
  std::memcpy(text, name, n);
  text[n] = '\0';
  Extract_rec*& head = r.extract.extract_table[chain];
  *rec = {text, len, type, head, 0};
  head = rec;
  index_add(r, r.extract.index, name, len, key, handle);
}

void symbol_define(Ranfel& r, const char* name, int len) {
  int chain = chain_if_it_counts(name, len);
  if (Extract_rec* rec = find(r, name, len, chain, key_of(name, len, chain)))
    rec->type = MACRO;
  else
    symbol_install(r, name, len, MACRO);
}

int symbol_lookup(Ranfel& r, const char* name, int len) {
  if (!index_may_hold(r.extract.index, name, len)) return 0;
  if (r.extract.ignoring && len < significant) return holds_name(r.extract.ignored, name, len);
  Packed p;
  bool short_name = pack(name, len, &p);
  Extract_table::Recent* slot = short_name ? &recent_slot(r.extract, p, len) : nullptr;
  if (slot && recently_held(*slot, p, len)) return 1;
  int chain = chain_if_it_counts(name, len);
  if (!find(r, name, len, chain, key_of(name, len, chain))) return 0;
  if (slot) note_recent(*slot, p, len);
  return 1;
}

int count_symbols(Ranfel& r) {
  int count = 0;
  for (const Extract_rec* head : r.extract.extract_table)
    for (const Extract_rec* rec = head; rec; rec = rec->next) {
      if (count == 32767) fatal(r, "maximum number of symbols exceeded");
      ++count;
    }
  return count;
}

// Type first, then the bytes of the names as unsigned values.
int compar(const Extract_rec* a, const Extract_rec* b) {
  if (a->type != b->type) return a->type - b->type;
  int n = std::min(a->len, b->len);
  int c = std::memcmp(a->name, b->name, static_cast<std::size_t>(n));
  if (c != 0) return c;
  return a->len - b->len;
}

const char* type_name(int type) {
  switch (type) {
    case MACRO: return "MACRO";
    case IDENTIFIER: return "IDENTIFIER";
    case STRING: return "STRING";
  }
  return "";
}

static void write_header(Ranfel& r, int type) {
  const char* name = type_name(type);
  out_write(r, "\n/* ", 4);
  out_write(r, name, std::strlen(name));
  out_write(r, "S */\n\n", 6);
}

// The type in the top byte, then the name's first 7 bytes from the most
// significant down, 0 after its end: two records whose keys differ are in
// the order of their keys; equal keys leave it to compar.
static std::uint64_t order_key(const Extract_rec* rec) {
  std::uint64_t key = static_cast<std::uint64_t>(rec->type) << 56;
  int n = rec->len < 7 ? rec->len : 7;
  for (int i = 0; i < n; ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(rec->name[i])) << (8 * (6 - i));
  return key;
}

void sort_and_print(Ranfel& r) {
  int n = count_symbols(r);
  if (n == 0) return;
  auto** v = static_cast<Extract_rec**>(r.host->alloc(static_cast<std::size_t>(n) * sizeof(Extract_rec*)));
  if (!v) fatal1(r, "cant allocate %d ", n);
  int i = 0;
  for (Extract_rec* head : r.extract.extract_table)
    for (Extract_rec* rec = head; rec; rec = rec->next) {
      rec->order = order_key(rec);
      v[i++] = rec;
    }
  std::sort(v, v + n, [](const Extract_rec* a, const Extract_rec* b) {
    return a->order != b->order ? a->order < b->order : compar(a, b) < 0;
  });
  r.report = v;  // freed with the run, also when a write fails below
  write_header(r, v[0]->type);
  for (i = 0; i < n; ++i) {
    out_write(r, v[i]->name, static_cast<std::size_t>(v[i]->len));
    out_char(r, '\n');
    if (i + 1 < n && v[i + 1]->type != v[i]->type) write_header(r, v[i + 1]->type);
  }
}

}  // namespace ranfel
