// The name index: open addressing with linear probing, doubled when half full.
#include "rn_index.h"

#include <cstdlib>

namespace ranfel {

std::uint32_t name_key(const char* name, int len) {
  if (len > significant) len = significant;
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h ^ (h >> 15);
}

static void put(Name_index::Slot* slots, std::size_t mask, std::uint32_t key, void* rec) {
  std::size_t i = key & mask;
  while (slots[i].rec) i = (i + 1) & mask;
  slots[i] = {key, rec};
}

static void grow(Ranfel& r, Name_index& ix) {
  std::size_t capacity = ix.slots ? (ix.mask + 1) * 2 : 256;
  auto* slots = static_cast<Name_index::Slot*>(rn_alloc(r, capacity * sizeof(Name_index::Slot)));
  for (std::size_t i = 0; i < capacity; ++i) slots[i] = {0, nullptr};
  if (ix.slots)
    for (std::size_t i = 0; i <= ix.mask; ++i)
      if (ix.slots[i].rec) put(slots, capacity - 1, ix.slots[i].key, ix.slots[i].rec);
  std::free(ix.slots);
  ix.slots = slots;
  ix.mask = capacity - 1;
}

void index_add(Ranfel& r, Name_index& ix, std::uint32_t key, void* rec) {
  if (!ix.slots || (ix.used + 1) * 2 > ix.mask + 1) grow(r, ix);
  put(ix.slots, ix.mask, key, rec);
  ++ix.used;
}

}  // namespace ranfel
