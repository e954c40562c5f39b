// With -c and -n: the names written at the truncation length, each once,
// grouped by what they became; a text that a second name becomes is noted
// with the place of that name, for one warning at the end that names all
// of them.
#include "rn_cuts.h"

#include <cstring>

namespace ranfel {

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
  std::vector<Cut_table::Became> old(t.became.empty() ? 256 : t.became.size() * 2,
                                     Cut_table::Became{nullptr, 0, 0, 0, -1});
  old.swap(t.became);
  for (const Cut_table::Became& b : old)
    if (b.first) became_slot(t, b.first, static_cast<int>(b.len), b.hash) = b;
}

// A copy of the name among the blocks of copies.
static std::string_view keep(Cut_table& t, const char* name, int len) {
  auto n = static_cast<std::size_t>(len);
  if (n > t.free_left) {
    std::size_t size = n > 16384 ? n : 16384;
    std::unique_ptr<char[]> block(new char[size]);  // owned here until the list holds it
    t.blocks.push_back(std::move(block));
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
  for (int i = 0; i < t.n_waiting; ++i) {  // the longer names' entries fetched, by their slots fetched before
    const Cut_table::Waiting& w = t.waiting[i];
    if (w.len > 16) prefetch_long_entry(t.met, r.scan.buf + w.at, w.len);
  }
  for (int i = 0; i < t.n_waiting; ++i) {
    const Cut_table::Waiting& w = t.waiting[i];
    note_cut_now(r, r.scan.buf + w.at, w.len, w.written, w.at);
  }
  t.n_waiting = 0;
}

void note_cut_now(Ranfel& r, const char* name, int len, int written, int at) {
  Cut_table& t = r.cuts;
  Packed p;
  if (pack(name, len, &p) ? holds_short(t.met, p) : holds_long(t.met, name, len)) return;
  add_name(r, t.met, name, len, note_new(r, name, len, written, at));
}

}  // namespace ranfel
