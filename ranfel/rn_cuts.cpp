// With -c and -n: the names written at the truncation length, each once,
// grouped by what they became; a text that a second name becomes is noted
// with the place of that name, for one warning at the end that names all
// of them.
#include "rn_cuts.h"

#include <cstring>

#include "rn_index.h"

namespace ranfel {

static std::uint64_t short_hash(const Cut_table::Short& key) {
  return (key.word[0] * 0x9E3779B97F4A7C15ull) ^ (key.word[1] * 0xC2B2AE3D27D4EB4Full);
}

// The slot of a packed short name in the set of short names met, or the
// free slot where it goes.
static Cut_table::Short& short_slot(Cut_table& t, const Cut_table::Short& key) {
  std::size_t mask = t.shorts.size() - 1;
  for (std::size_t i = (short_hash(key) >> 32) & mask;; i = (i + 1) & mask) {
    Cut_table::Short& slot = t.shorts[i];
    if (slot.word[0] == 0 || (slot.word[0] == key.word[0] && slot.word[1] == key.word[1]))
      return slot;
  }
}

static void grow_shorts(Cut_table& t) {
  std::vector<Cut_table::Short> old(t.shorts.size() * 2, Cut_table::Short{{0, 0}});
  old.swap(t.shorts);
  for (const Cut_table::Short& s : old)
    if (s.word[0]) short_slot(t, s) = s;
}

// True the first time a short name is met at all; the set stays at most
// half full.
static bool new_short_name(Cut_table& t, const Cut_table::Short& key) {
  if (t.shorts.empty()) t.shorts.assign(4096, Cut_table::Short{{0, 0}});
  Cut_table::Short& slot = short_slot(t, key);
  if (slot.word[0]) return false;
  slot = key;
  if (++t.short_count * 2 > t.shorts.size()) grow_shorts(t);
  return true;
}

// A hash of a name of more than 16 characters, taken eight bytes at a time
// (the last eight end with the name).
static std::uint32_t name_hash(const char* name, int len) {
  std::uint64_t h = static_cast<std::uint64_t>(len);
  std::size_t n = static_cast<std::size_t>(len);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h = (h ^ load64(name + i)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  if (i < n) {
    h = (h ^ (load64(name + n - 8) >> (8 * (8 - (n - i))))) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h >> 32);
}

// The slot of the name in the set of names met, or the free slot where it
// goes.
static Cut_table::Seen& seen_slot(Cut_table& t, const char* name, int len, std::uint32_t h) {
  std::size_t mask = t.seen.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Cut_table::Seen& slot = t.seen[i];
    if (!slot.name) return slot;
    if (slot.hash == h && slot.len == static_cast<std::uint32_t>(len) && same_bytes(slot.name, name, len))
      return slot;
  }
}

static void grow_seen(Cut_table& t) {
  std::vector<Cut_table::Seen> old(t.seen.size() * 2, Cut_table::Seen{0, 0, nullptr});
  old.swap(t.seen);
  for (const Cut_table::Seen& s : old)
    if (s.name) seen_slot(t, s.name, static_cast<int>(s.len), s.hash) = s;
}

// A name met for the first time: kept among those written alike; the
// second of them is where the warning will say they were met.
static const char* note_new(Ranfel& r, const char* name, int len, int written) {
  Cut_table& t = r.cuts;
  t.names.emplace_back(name, static_cast<std::size_t>(len));
  std::string_view kept = t.names.back();
  std::string_view cut = kept.substr(0, static_cast<std::size_t>(written));
  auto& group = *t.became.try_emplace(cut).first;
  Cut_table::Alike& alike = group.second;
  alike.names.push_back(kept);
  if (alike.names.size() == 2) {  // the group is warned of once it is whole
    alike.file = static_cast<int>(t.files.size()) - 1;
    alike.line = line_at(r, static_cast<int>(r.scan.yytext - r.scan.buf));
    t.collisions.push_back(&group);
  }
  return kept.data();
}

// A name not met lately is known by a probe of the set of names met.
void note_cut_slowly(Ranfel& r, const char* name, int len, int written, const Packed& p) {
  Cut_table& t = r.cuts;
  if (len <= 16) {
    Cut_table::Short key{{p.word[0], p.word[1]}};
    recent_cut(t, p) = key;
    if (new_short_name(t, key)) note_new(r, name, len, written);
    return;
  }
  if (t.seen.empty()) t.seen.assign(1024, Cut_table::Seen{0, 0, nullptr});
  std::uint32_t h = name_hash(name, len);
  Cut_table::Seen& slot = seen_slot(t, name, len, h);
  if (slot.name) return;
  slot = {h, static_cast<std::uint32_t>(len), note_new(r, name, len, written)};
  if (++t.seen_count * 2 > t.seen.size()) grow_seen(t);
}

}  // namespace ranfel
