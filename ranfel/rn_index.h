// The name index beside the 103 chains of a table: records found in one
// probe by a key of their first 132 characters, so that a long chain is
// never walked for every token.  The chains stay the tables' own order of
// records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rn_state.h"

namespace ranfel {

// A key over the first 132 characters of name[0..len).
std::uint32_t name_key(const char* name, int len);

void index_add(Ranfel& r, Name_index& ix, std::uint32_t key, void* rec);

// The first record under key for which same(rec) holds, or null.
template <class Same>
void* index_find(const Name_index& ix, std::uint32_t key, Same same) {
  if (!ix.slots) return nullptr;
  for (std::size_t i = key & ix.mask;; i = (i + 1) & ix.mask) {
    const Name_index::Slot& s = ix.slots[i];
    if (!s.rec) return nullptr;
    if (s.key == key && same(s.rec)) return s.rec;
  }
}

}  // namespace ranfel
