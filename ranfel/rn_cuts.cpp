// With -c and -n: the names written at the truncation length, each once,
// grouped by what they became; a text that a second name becomes is noted
// with the place of that name, for one warning at the end that names all
// of them.
#include "rn_cuts.h"

#include <cstring>

namespace ranfel {

const Cut_table::Short Cut_table::no_short = {{0, 0}};

// The free slot for a packed short name that is not in the set.
static Cut_table::Short& free_short_slot(Cut_table& t, const Packed& p) {
  std::size_t i = (short_hash(p) >> 32) & t.short_mask;
  while (t.shorts[i].word[0]) i = (i + 1) & t.short_mask;
  return t.shorts[i];
}

// The set of short names made twice as large (4096 slots at first).
static void grow_shorts(Cut_table& t) {
  std::vector<Cut_table::Short> old(t.shorts.empty() ? 4096 : t.shorts.size() * 2, Cut_table::Short{{0, 0}});
  old.swap(t.shorts);
  t.short_slots = t.shorts.data();
  t.short_mask = t.shorts.size() - 1;
  for (const Cut_table::Short& s : old)
    if (s.word[0]) free_short_slot(t, Packed{{s.word[0], s.word[1]}}) = s;
}

// A hash of a text, taken eight bytes at a time (the last eight end with
// the text); a text of up to 16 characters by its packed words.
static std::uint32_t text_hash(const char* text, int len) {
  Packed p;
  if (pack(text, len, &p)) return static_cast<std::uint32_t>(short_hash(p) >> 32);
  std::uint64_t h = static_cast<std::uint64_t>(len);
  std::size_t n = static_cast<std::size_t>(len);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h = (h ^ load64(text + i)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  if (i < n) {
    h = (h ^ (load64(text + n - 8) >> (8 * (8 - (n - i))))) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h >> 32);
}

// The slot of the name (of its key) in the set of longer names met, or the
// free slot where it goes.
static Cut_table::Seen& seen_slot(Cut_table& t, const Cut_table::Seen& key, const char* name) {
  std::size_t mask = t.seen.size() - 1;
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    Cut_table::Seen& slot = t.seen[i];
    if (!slot.name) return slot;
    if (slot.head[0] == key.head[0] && slot.head[1] == key.head[1] && slot.tail == key.tail &&
        slot.len == key.len && (key.len <= 24 || same_bytes(slot.name + 16, name + 16, static_cast<int>(key.len) - 24)))
      return slot;
  }
}

static void grow_seen(Cut_table& t) {
  std::vector<Cut_table::Seen> old(t.seen.empty() ? 1024 : t.seen.size() * 2, Cut_table::Seen{{0, 0}, 0, 0, 0, nullptr});
  old.swap(t.seen);
  for (const Cut_table::Seen& s : old)
    if (s.name) seen_slot(t, s, s.name) = s;
}

// The slot of a text among those written, or the free slot where it goes.
static Cut_table::Became& became_slot(Cut_table& t, const char* text, int len, std::uint32_t h) {
  std::size_t mask = t.became.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Cut_table::Became& slot = t.became[i];
    if (!slot.first) return slot;
    if (slot.hash == h && slot.len == static_cast<std::uint32_t>(len) && same_bytes(slot.first, text, len))
      return slot;
  }
}

static void grow_became(Cut_table& t) {
  std::vector<Cut_table::Became> old(t.became.empty() ? 1024 : t.became.size() * 2,
                                     Cut_table::Became{nullptr, 0, 0, 0, -1});
  old.swap(t.became);
  for (const Cut_table::Became& b : old)
    if (b.first) became_slot(t, b.first, static_cast<int>(b.len), b.hash) = b;
}

// A copy of the name among the blocks of copies.
static std::string_view keep(Cut_table& t, const char* name, int len) {
  auto n = static_cast<std::size_t>(len);
  if (n > t.free_left) {
    std::size_t size = n > 65536 ? n : 65536;
    t.blocks.emplace_back(new char[size]);
    t.free_at = t.blocks.back().get();
    t.free_left = size;
  }
  char* copy = t.free_at;
  std::memcpy(copy, name, n);
  t.free_at += n;
  t.free_left -= n;
  return {copy, n};
}

// A name met for the first time, its token at buffer position at: kept
// among those written alike; the second of them is where the warning will
// say they were met.
static const char* note_new(Ranfel& r, const char* name, int len, int written, int at) {
  Cut_table& t = r.cuts;
  std::string_view kept = keep(t, name, len);
  if ((t.became_count + 1) * 2 > t.became.size()) grow_became(t);
  std::uint32_t h = text_hash(kept.data(), written);
  Cut_table::Became& slot = became_slot(t, kept.data(), written, h);
  if (!slot.first) {  // the first name written so
    slot = {kept.data(), static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(written), h, -1};
    ++t.became_count;
    return kept.data();
  }
  if (slot.group < 0) {  // the second: the group is warned of once it is whole
    slot.group = static_cast<int>(t.collisions.size());
    Cut_table::Alike alike;
    alike.text = {slot.first, static_cast<std::size_t>(written)};
    alike.names.push_back({slot.first, slot.first_len});
    alike.file = static_cast<int>(t.files.size()) - 1;
    alike.line = line_at(r, at);
    t.collisions.push_back(std::move(alike));
  }
  t.collisions[static_cast<std::size_t>(slot.group)].names.push_back(kept);
  return kept.data();
}

void look_up_waiting(Ranfel& r) {
  Cut_table& t = r.cuts;
  for (int i = 0; i < t.n_waiting; ++i) {
    const Cut_table::Waiting& w = t.waiting[i];
    const char* name = r.scan.buf + w.at;
    Packed p;
    if (pack(name, w.len, &p) && short_met(t, p)) continue;
    note_cut_slowly(r, name, w.len, w.written, p, w.at);
  }
  t.n_waiting = 0;
}

void note_cut_slowly(Ranfel& r, const char* name, int len, int written, const Packed& p, int at) {
  Cut_table& t = r.cuts;
  if (len <= 16) {
    if ((t.short_count + 1) * 2 > t.shorts.size()) grow_shorts(t);
    free_short_slot(t, p) = {{p.word[0], p.word[1]}};
    ++t.short_count;
    note_new(r, name, len, written, at);
    return;
  }
  if ((t.seen_count + 1) * 2 > t.seen.size()) grow_seen(t);
  Cut_table::Seen key = long_key(name, len);
  Cut_table::Seen& slot = seen_slot(t, key, name);
  if (slot.name) return;
  slot = key;
  slot.name = note_new(r, name, len, written, at);
  ++t.seen_count;
}

}  // namespace ranfel
