// Sets of names: whether a name is held, in a probe of one slot for most
// names, and a look at the names asked for lately before that.
#pragma once

#include "rn_state.h"
#include "rn_words.h"

namespace ranfel {

inline std::uint64_t short_hash(const Packed& p) {
  return (p.word[0] * 0x9E3779B97F4A7C15ull) ^ (p.word[1] * 0xC2B2AE3D27D4EB4Full);
}

// The slot among the names asked for lately of a short name packed in p.
inline Name_set::Short& recent_slot(Name_set& s, const Packed& p) {
  static_assert(Name_set::recent_slots == 1 << 10, "the slot is the hash's top 10 bits");
  return s.recent[short_hash(p) >> 54];
}

// The first slot to probe for a short name packed in p.
inline const Name_set::Short* first_short_slot(const Name_set& s, const Packed& p) {
  return &s.short_slots[(short_hash(p) >> 32) & s.short_mask];
}

// True when the set holds the short name packed in p.
inline bool holds_short(const Name_set& s, const Packed& p) {
  for (std::size_t i = (short_hash(p) >> 32) & s.short_mask;; i = (i + 1) & s.short_mask) {
    const Name_set::Short& slot = s.short_slots[i];
    if (slot.word[0] == p.word[0] && slot.word[1] == p.word[1]) return true;
    if (slot.word[0] == 0) return false;
  }
}

// A longer name's key: its first 16 and last 8 bytes, its length, a hash
// of them.
inline Name_set::Long long_key(const char* name, int len) {
  Name_set::Long k{{load64(name), load64(name + 8)}, load64(name + len - 8), static_cast<std::uint32_t>(len), 0,
                   nullptr};
  std::uint64_t h = (k.head[0] * 0x9E3779B97F4A7C15ull) ^ (k.head[1] * 0xC2B2AE3D27D4EB4Full) ^
                    ((k.tail ^ k.len) * 0xD6E8FEB86659FD93ull);
  k.hash = static_cast<std::uint32_t>(h >> 32);
  return k;
}

// The first slot to probe for a longer name.
inline const Name_set::Long_slot* first_long_slot(const Name_set& s, const char* name, int len) {
  return &s.long_slots[long_key(name, len).hash & s.long_mask];
}

// Starts fetching the entry that the first slot of a longer name leads to.
inline void prefetch_long_entry(const Name_set& s, const char* name, int len) {
  const Name_set::Long_slot* slot = first_long_slot(s, name, len);
  if (slot->entry) __builtin_prefetch(&s.longs[slot->entry - 1]);
}

// Empties the names asked for lately; before the set is first asked.
inline void clear_recent(Name_set& s) { std::memset(s.recent, 0, sizeof s.recent); }

// True when the set holds the name of more than 16 characters.
bool holds_long(const Name_set& s, const char* name, int len);

// True when the set holds the name; a short one is remembered as asked for
// lately.
inline bool holds_name(Name_set& s, const char* name, int len) {
  Packed p;
  if (!pack(name, len, &p)) return holds_long(s, name, len);
  Name_set::Short& recent = recent_slot(s, p);
  if (recent.word[0] == p.word[0] && recent.word[1] == p.word[1]) return true;
  if (!holds_short(s, p)) return false;
  recent = {{p.word[0], p.word[1]}};
  return true;
}

// Adds a name that the set does not hold (a short one as asked for
// lately); a longer one by `copy`, a copy of it that stays as long as the
// set.  A failure to take memory stops the run with "out of memory".
void add_name(Ranfel& r, Name_set& s, const char* name, int len, const char* copy);

}  // namespace ranfel
