// The records of a table and the name index beside its 103 chains: records
// found in one probe by a key of their first 132 characters, so that a long
// chain is never walked for every token.  The chains stay the tables' own
// order of records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rn_state.h"

namespace ranfel {

// A key over the first 132 characters of name[0..len).
std::uint32_t name_key(const char* name, int len);

inline std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline std::uint32_t load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// True when a[0..n) and b[0..n) hold the same bytes; words are compared,
// the last one overlapping the one before it.
inline bool same_bytes(const char* a, const char* b, int n) {
  if (n >= 8) {
    for (int i = 0; i + 8 < n; i += 8)
      if (load64(a + i) != load64(b + i)) return false;
    return load64(a + n - 8) == load64(b + n - 8);
  }
  if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A name of 1 to 16 characters packed into two words, the bytes after it
// zero; false for a longer name.
struct Packed {
  std::uint64_t word[2] = {0, 0};
};

inline bool pack(const char* name, int len, Packed* p) {
  if (len < 1 || len > 16) return false;
  if (len > 8) {
    p->word[0] = load64(name);
    p->word[1] = load64(name + len - 8) >> (8 * (16 - len));
  } else if (len >= 4) {
    p->word[0] = load32(name) | static_cast<std::uint64_t>(load32(name + len - 4)) << (8 * (len - 4));
  } else {
    for (int i = 0; i < len; ++i)
      p->word[0] |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
  }
  return true;
}

// Memory for a record of n bytes among the index's records, and its handle;
// a failure stops the run with "out of memory".
void* index_new_record(Ranfel& r, Name_index& ix, std::size_t n, std::uint32_t* handle);

// Adds the record of a name under its key.
void index_add(Ranfel& r, Name_index& ix, const char* name, int len, std::uint32_t key,
               std::uint32_t handle);

inline void* index_record(const Name_index& ix, std::uint32_t handle) {
  return ix.blocks[handle >> Name_index::place_bits] +
         (static_cast<std::size_t>(handle & ((1u << Name_index::place_bits) - 1)) << 3);
}

// False when no record of a name of this length and first byte was added.
inline bool index_may_hold(const Name_index& ix, const char* name, int len) {
  int bit = len < 63 ? len : 63;
  return (ix.present[len ? static_cast<unsigned char>(name[0]) : 0] >> bit) & 1;
}

// The first record under key for which same(rec) holds, or null.
template <class Same>
void* index_find(const Name_index& ix, std::uint32_t key, Same same) {
  if (!ix.slots) return nullptr;
  for (std::size_t i = key & ix.mask;; i = (i + 1) & ix.mask) {
    const Name_index::Slot& s = ix.slots[i];
    if (s.handle == Name_index::no_record) return nullptr;
    if (s.key == key) {
      void* rec = index_record(ix, s.handle);
      if (same(rec)) return rec;
    }
  }
}

}  // namespace ranfel
