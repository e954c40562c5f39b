// The records' blocks, and the name index: open addressing with linear
// probing, doubled when half full.
#include "rn_index.h"

#include <cstdlib>
#include <cstring>

namespace ranfel {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}

}  // namespace

// Eight bytes at a time; the last word of a name overlaps the one before
// it, and a name shorter than a word is read in two overlapping halves.
std::uint32_t name_key(const char* name, int len) {
  if (len > significant) len = significant;
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(len);
  if (len >= 8) {
    int i = 0;
    for (; i + 8 < len; i += 8) h = mix(h, load64(name + i));
    h = mix(h, load64(name + len - 8));
  } else if (len >= 4) {
    h = mix(h, load32(name) | static_cast<std::uint64_t>(load32(name + len - 4)) << 32);
  } else if (len > 0) {
    auto c = [&](int i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])); };
    h = mix(h, c(0) | c(len / 2) << 8 | c(len - 1) << 16);
  }
  h = mix(h, h >> 29);
  return static_cast<std::uint32_t>(h);
}

// Blocks are filled in turn; a record larger than a block gets a block of
// its own.
void* index_new_record(Ranfel& r, Name_index& ix, std::size_t n, std::uint32_t* handle) {
  n = (n + 7) & ~std::size_t{7};
  if (ix.block_used + n > Name_index::block_size) {
    if (ix.n_blocks == ix.block_capacity) {
      std::uint32_t capacity = ix.block_capacity ? ix.block_capacity * 2 : 8;
      auto* blocks = static_cast<char**>(rn_alloc(r, capacity * sizeof(char*)));
      if (ix.n_blocks) std::memcpy(blocks, ix.blocks, ix.n_blocks * sizeof(char*));
      std::free(ix.blocks);
      ix.blocks = blocks;
      ix.block_capacity = capacity;
    }
    std::size_t size = n > Name_index::block_size ? n : Name_index::block_size;
    ix.blocks[ix.n_blocks] = static_cast<char*>(rn_alloc(r, size));
    ++ix.n_blocks;
    ix.block_used = 0;
  }
  *handle = (ix.n_blocks - 1) << Name_index::place_bits | static_cast<std::uint32_t>(ix.block_used >> 3);
  void* rec = ix.blocks[ix.n_blocks - 1] + ix.block_used;
  ix.block_used += n;
  return rec;
}

static void put(Name_index::Slot* slots, std::size_t mask, std::uint32_t key, std::uint32_t handle) {
  std::size_t i = key & mask;
  while (slots[i].handle != Name_index::no_record) i = (i + 1) & mask;
  slots[i] = {key, handle};
}

static void grow(Ranfel& r, Name_index& ix) {
  std::size_t capacity = ix.slots ? (ix.mask + 1) * 2 : 256;
  auto* slots = static_cast<Name_index::Slot*>(rn_alloc(r, capacity * sizeof(Name_index::Slot)));
  for (std::size_t i = 0; i < capacity; ++i) slots[i] = {0, Name_index::no_record};
  if (ix.slots)
    for (std::size_t i = 0; i <= ix.mask; ++i)
      if (ix.slots[i].handle != Name_index::no_record)
        put(slots, capacity - 1, ix.slots[i].key, ix.slots[i].handle);
  std::free(ix.slots);
  ix.slots = slots;
  ix.mask = capacity - 1;
}

void index_add(Ranfel& r, Name_index& ix, const char* name, int len, std::uint32_t key,
               std::uint32_t handle) {
  if (!ix.slots || (ix.used + 1) * 2 > ix.mask + 1) grow(r, ix);
  put(ix.slots, ix.mask, key, handle);
  ++ix.used;
  index_note_present(ix, name, len);
}

}  // namespace ranfel
