// The substitution table: first pair for an old name wins, lookups compare
// whole names.
#include "rn_hash.h"

#include <cstdlib>
#include <cstring>

#include "rn_index.h"

namespace ranfel {

int hash(const char* name, int len) {
  std::int16_t sum = 0;
  for (int i = 0; i < len; ++i)
    sum = static_cast<std::int16_t>(sum + static_cast<signed char>(name[i]));
  return ((sum % chains) + chains) % chains;
}

int hash(const char* name) { return hash(name, static_cast<int>(std::strlen(name))); }

bool same_significant(const char* a, int a_len, const char* b, int b_len) {
  if (a_len > significant) a_len = significant;
  if (b_len > significant) b_len = significant;
  return a_len == b_len && std::memcmp(a, b, static_cast<std::size_t>(a_len)) == 0;
}

void init_ranfel(Ranfel& r) {
  free_subst_records(r.subst);
  r.subst.O_string_buffer[significant] = '\0';
}

void install_subst(Ranfel& r, const char* name, int name_len, const char* replacement,
                   int replacement_len) {
  Subst_table& t = r.subst;
  if (name_len > significant) name_len = significant;
  std::uint32_t key = name_key(name, name_len);
  auto same = [&](void* p) {
    auto* rec = static_cast<Subst_rec*>(p);
    return same_significant(rec->name, rec->name_len, name, name_len);
  };
  if (index_find(t.index, key, same)) return;  // the first pair for a name stays
  // The record joins its chain before its texts are copied, so that a
  // failed allocation leaves nothing unowned.
  auto* rec = static_cast<Subst_rec*>(rn_alloc(r, sizeof(Subst_rec)));
  Subst_rec*& head = t.subst_table[hash(name, name_len)];
  *rec = {nullptr, name_len, nullptr, replacement_len, head};
  head = rec;
  rec->name = rn_copy(r, name, name_len);
  rec->replacement = rn_copy(r, replacement, replacement_len);
  index_add(r, t.index, key, rec);
}

const Subst_rec* lookup_subst(Ranfel& r, const char* name, int len) {
  if (len > significant) return nullptr;  // no stored name is that long
  auto same = [&](void* p) {
    auto* rec = static_cast<Subst_rec*>(p);
    return rec->name_len == len && std::memcmp(rec->name, name, static_cast<std::size_t>(len)) == 0;
  };
  return static_cast<const Subst_rec*>(index_find(r.subst.index, name_key(name, len), same));
}

}  // namespace ranfel
