// Sets of names by open addressing with linear probing, doubled when half
// full.
#include "rn_names.h"

namespace ranfel {

const Name_set::Short Name_set::no_short = {{0, 0}};
const Name_set::Long_slot Name_set::no_long = {0, 0};

static Name_set::Short& free_short_slot(Name_set& s, const Packed& p) {
  std::size_t i = (short_hash(p) >> 32) & s.short_mask;
  while (s.shorts[i].word[0]) i = (i + 1) & s.short_mask;
  return s.shorts[i];
}

static void grow_shorts(Name_set& s) {
  std::vector<Name_set::Short> old(s.shorts.empty() ? 256 : s.shorts.size() * 2, Name_set::Short{{0, 0}});
  old.swap(s.shorts);
  s.short_slots = s.shorts.data();
  s.short_mask = s.shorts.size() - 1;
  for (const Name_set::Short& slot : old)
    if (slot.word[0]) free_short_slot(s, Packed{{slot.word[0], slot.word[1]}}) = slot;
}

static bool same_long(const Name_set::Long& held, const Name_set::Long& key, const char* name) {
  return held.head[0] == key.head[0] && held.head[1] == key.head[1] && held.tail == key.tail &&
         held.len == key.len && (key.len <= 24 || same_bytes(held.name + 16, name + 16, static_cast<int>(key.len) - 24));
}

bool holds_long(const Name_set& s, const char* name, int len) {
  Name_set::Long key = long_key(name, len);
  for (std::size_t i = key.hash & s.long_mask;; i = (i + 1) & s.long_mask) {
    const Name_set::Long_slot& slot = s.long_slots[i];
    if (!slot.entry) return false;
    if (slot.hash == key.hash && same_long(s.longs[slot.entry - 1], key, name)) return true;
  }
}

static Name_set::Long_slot& free_long_slot(Name_set& s, std::uint32_t hash) {
  std::size_t i = hash & s.long_mask;
  while (s.long_table[i].entry) i = (i + 1) & s.long_mask;
  return s.long_table[i];
}

static void grow_longs(Name_set& s) {
  std::vector<Name_set::Long_slot> old(s.long_table.empty() ? 256 : s.long_table.size() * 2, Name_set::no_long);
  old.swap(s.long_table);
  s.long_slots = s.long_table.data();
  s.long_mask = s.long_table.size() - 1;
  for (const Name_set::Long_slot& slot : old)
    if (slot.entry) free_long_slot(s, slot.hash) = slot;
}

void add_name(Name_set& s, const char* name, int len, const char* copy) {
  Packed p;
  if (pack(name, len, &p)) {
    if ((s.short_count + 1) * 2 > s.shorts.size()) grow_shorts(s);
    free_short_slot(s, p) = {{p.word[0], p.word[1]}};
    ++s.short_count;
    recent_slot(s, p) = {{p.word[0], p.word[1]}};
    return;
  }
  if ((s.longs.size() + 1) * 2 > s.long_table.size()) grow_longs(s);
  Name_set::Long key = long_key(name, len);
  key.name = copy;
  s.longs.push_back(key);
  free_long_slot(s, key.hash) = {key.hash, static_cast<std::uint32_t>(s.longs.size())};
}

}  // namespace ranfel
