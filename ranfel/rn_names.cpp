// Sets of names by open addressing with linear probing, doubled when half
// full, in memory taken from the host.
#include "rn_names.h"

namespace ranfel {

// Short names that pack() accepts sit whole in their slots, while longer ones go into a dense
// array that a second table of hashes and positions points into. add_name grows whichever table it
// needs before it probes, so at least half the slots stay free and each probe loop here ends at an
// empty one.
const Name_set::Short Name_set::no_short = {{0, 0}};
const Name_set::Long_slot Name_set::no_long = {0, 0};

static Name_set::Short& free_short_slot(Name_set& s, const Packed& p) {
  std::size_t i = (short_hash(p) >> 32) & s.short_mask;
  while (s.shorts[i].word[0]) i = (i + 1) & s.short_mask;
  return s.shorts[i];
}

static void grow_shorts(Ranfel& r, Name_set& s) {
  // The size starts at 256 and doubles, staying a power of two so that size - 1 works as the mask:
  // 128 names fit, and the 129th makes it 512.
  std::size_t size = s.shorts ? (s.short_mask + 1) * 2 : 256;
  auto* slots = static_cast<Name_set::Short*>(rn_alloc(r, size * sizeof(Name_set::Short)));
  for (std::size_t i = 0; i < size; ++i) slots[i] = {{0, 0}};
  Name_set::Short* old = s.shorts;
  std::size_t old_size = old ? s.short_mask + 1 : 0;
  s.shorts = slots;
  s.short_slots = slots;
  s.short_mask = size - 1;
  // Names are placed anew because the wider mask changes their slots; free_short_slot reads the
  // new table and mask, so both must be set by now.
  for (std::size_t i = 0; i < old_size; ++i)
    if (old[i].word[0]) free_short_slot(s, Packed{{old[i].word[0], old[i].word[1]}}) = old[i];
  std::free(old);
}

// Head and tail cover names of up to 24 bytes; beyond that the middle is compared too, for 30
// bytes the 6 from offset 16.
static bool same_long(const Name_set::Long& held, const Name_set::Long& key, const char* name) {
  return held.head[0] == key.head[0] && held.head[1] == key.head[1] && held.tail == key.tail &&
         held.len == key.len && (key.len <= 24 || same_bytes(held.name + 16, name + 16, static_cast<int>(key.len) - 24));
}

bool holds_long(const Name_set& s, const char* name, int len) {
  Name_set::Long key = long_key(name, len);
  for (std::size_t i = key.hash & s.long_mask;; i = (i + 1) & s.long_mask) {
    const Name_set::Long_slot& slot = s.long_slots[i];
    if (!slot.entry) return false;
    // Entry numbers are one above the array index, as 0 marks a free slot; comparing hashes first
    // spares reading most unequal entries.
    if (slot.hash == key.hash && same_long(s.longs[slot.entry - 1], key, name)) return true;
  }
}

static Name_set::Long_slot& free_long_slot(Name_set& s, std::uint32_t hash) {
  std::size_t i = hash & s.long_mask;
  while (s.long_table[i].entry) i = (i + 1) & s.long_mask;
  return s.long_table[i];
}

static void grow_long_table(Ranfel& r, Name_set& s) {
  std::size_t size = s.long_table ? (s.long_mask + 1) * 2 : 256;
  auto* slots = static_cast<Name_set::Long_slot*>(rn_alloc(r, size * sizeof(Name_set::Long_slot)));
  for (std::size_t i = 0; i < size; ++i) slots[i] = Name_set::no_long;
  Name_set::Long_slot* old = s.long_table;
  std::size_t old_size = old ? s.long_mask + 1 : 0;
  s.long_table = slots;
  s.long_slots = slots;
  s.long_mask = size - 1;
  for (std::size_t i = 0; i < old_size; ++i)
    if (old[i].entry) free_long_slot(s, old[i].hash) = old[i];
  std::free(old);
}

// Slots hold positions, not pointers, so moving the array leaves the table valid.
static void grow_longs(Ranfel& r, Name_set& s) {
  std::size_t room = s.long_room ? s.long_room * 2 : 128;
  auto* longs = static_cast<Name_set::Long*>(rn_alloc(r, room * sizeof(Name_set::Long)));
  if (s.long_count) std::memcpy(longs, s.longs, s.long_count * sizeof(Name_set::Long));
  std::free(s.longs);
  s.longs = longs;
  s.long_room = room;
}

// Duplicates are not looked for: a name added twice would take two slots.
void add_name(Ranfel& r, Name_set& s, const char* name, int len, const char* copy) {
  Packed p;
  if (pack(name, len, &p)) {
    if (!s.shorts || (s.short_count + 1) * 2 > s.short_mask + 1) grow_shorts(r, s);
    free_short_slot(s, p) = {{p.word[0], p.word[1]}};
    ++s.short_count;
    recent_slot(s, p) = {{p.word[0], p.word[1]}};
    return;
  }
  if (!s.long_table || (s.long_count + 1) * 2 > s.long_mask + 1) grow_long_table(r, s);
  if (s.long_count == s.long_room) grow_longs(r, s);
  Name_set::Long key = long_key(name, len);
  key.name = copy;
  s.longs[s.long_count++] = key;
  // The count is already raised, so it is the new entry's one-based number.
  free_long_slot(s, key.hash) = {key.hash, static_cast<std::uint32_t>(s.long_count)};
}

}  // namespace ranfel
