// The substitution table: first pair for an old name wins, lookups compare
// whole names.
#include "rn_hash.h"

#include <cstdlib>
#include <cstring>

#include "rn_index.h"

namespace ranfel {

// The sum of the eight bytes of a word taken as signed values: as unsigned
// values in four lanes, less 256 for each byte above 127.
static std::int32_t signed_byte_sum(std::uint64_t w) {
  const std::uint64_t low_bytes = 0x00ff00ff00ff00ffull;
  std::uint64_t lanes = (w & low_bytes) + ((w >> 8) & low_bytes);
  auto unsigned_sum = static_cast<std::int32_t>((lanes * 0x0001000100010001ull) >> 48);
  auto above_127 = static_cast<std::int32_t>((((w & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56);
  return unsigned_sum - 256 * above_127;
}

// The bytes are summed a word at a time; the last word overlaps the one
// before it, its bytes already counted shifted out.  The whole sum cut to
// 16 bits is the 16-bit sum.
int hash(const char* name, int len) {
  std::int32_t total = 0;
  if (len >= 8) {
    int i = 0;
    for (; i + 8 <= len; i += 8) total += signed_byte_sum(load64(name + i));
    if (i < len) total += signed_byte_sum(load64(name + len - 8) >> (8 * (8 - (len - i))));
  } else if (len >= 4) {
    total = signed_byte_sum(load32(name)) +
            signed_byte_sum(static_cast<std::uint64_t>(load32(name + len - 4)) >> (8 * (8 - len)));
  } else {
    for (int i = 0; i < len; ++i) total += static_cast<signed char>(name[i]);
  }
  auto sum = static_cast<std::int16_t>(static_cast<std::uint16_t>(total));
  return ((sum % chains) + chains) % chains;
}

int hash(const char* name) { return hash(name, static_cast<int>(std::strlen(name))); }

bool same_significant(const char* a, int a_len, const char* b, int b_len) {
  if (a_len > significant) a_len = significant;
  if (b_len > significant) b_len = significant;
  return a_len == b_len && same_bytes(a, b, a_len);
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
  auto n = static_cast<std::size_t>(name_len);
  auto m = static_cast<std::size_t>(replacement_len);
  std::uint32_t handle;
  auto* rec = static_cast<Subst_rec*>(index_new_record(r, t.index, sizeof(Subst_rec) + n + m + 2, &handle));
  char* texts = reinterpret_cast<char*>(rec + 1);
  std::memcpy(texts, name, n);
  texts[n] = '\0';
  std::memcpy(texts + n + 1, replacement, m);
  texts[n + 1 + m] = '\0';
  *rec = {texts, name_len, texts + n + 1, replacement_len};
  index_add(r, t.index, name, name_len, key, handle);
}

const Subst_rec* lookup_subst(Ranfel& r, const char* name, int len) {
  if (len > significant) return nullptr;  // no stored name is that long
  if (!index_may_hold(r.subst.index, name, len)) return nullptr;
  auto same = [&](void* p) {
    auto* rec = static_cast<Subst_rec*>(p);
    return rec->name_len == len && same_bytes(rec->name, name, len);
  };
  return static_cast<const Subst_rec*>(index_find(r.subst.index, name_key(name, len), same));
}

}  // namespace ranfel
