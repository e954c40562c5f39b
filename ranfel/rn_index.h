// The records of a table and the name index beside its 103 chains: records
// found in one probe by a key of their first 132 characters, so that a long
// chain is never walked for every token.  The chains stay the tables' own
// order of records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rn_state.h"
#include "rn_words.h"

namespace ranfel {

// A key over the first 132 characters of name[0..len).
std::uint32_t name_key(const char* name, int len);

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

// A name of this length and first byte is held (index_add notes it too).
inline void index_note_present(Name_index& ix, const char* name, int len) {
  int bit = len < 63 ? len : 63;
  ix.present[len ? static_cast<unsigned char>(name[0]) : 0] |= std::uint64_t{1} << bit;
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
