// With -c and -n: one warning for each text that truncation writes two or
// more distinct names as.
#pragma once

#include "rn_state.h"
#include "rn_words.h"

namespace ranfel {

inline std::uint64_t short_hash(const Packed& p) {
  return (p.word[0] * 0x9E3779B97F4A7C15ull) ^ (p.word[1] * 0xC2B2AE3D27D4EB4Full);
}

// True when the short name packed in p was met before: a probe of the set
// of short names, one slot for most.
inline bool short_met(const Cut_table& t, const Packed& p) {
  for (std::size_t i = (short_hash(p) >> 32) & t.short_mask;; i = (i + 1) & t.short_mask) {
    const Cut_table::Short& slot = t.short_slots[i];
    if (slot.word[0] == p.word[0] && slot.word[1] == p.word[1]) return true;
    if (slot.word[0] == 0) return false;
  }
}

// A longer name's key: its first 16 and last 8 bytes, its length, a hash
// of them.
inline Cut_table::Seen long_key(const char* name, int len) {
  Cut_table::Seen k{{load64(name), load64(name + 8)}, load64(name + len - 8), static_cast<std::uint32_t>(len), 0,
                    nullptr};
  std::uint64_t h = (k.head[0] * 0x9E3779B97F4A7C15ull) ^ (k.head[1] * 0xC2B2AE3D27D4EB4Full) ^
                    ((k.tail ^ k.len) * 0xD6E8FEB86659FD93ull);
  k.hash = static_cast<std::uint32_t>(h >> 32);
  return k;
}

// A name that is not known to have been met (a short one, packed in p, or
// one of more than 16 characters), its token at buffer position at: noted
// when it was never met before.
void note_cut_slowly(Ranfel& r, const char* name, int len, int written, const Packed& p, int at);

// The names waiting in the queue looked up, in the order noted.
void look_up_waiting(Ranfel& r);
inline void settle_cuts(Ranfel& r) {
  if (r.cuts.n_waiting) look_up_waiting(r);
}

// A name of the current token, written at the truncation length (cut, or
// whole and exactly that long), has been written as its first `written`
// bytes.  Most names have been met before, most of them lately: those of
// up to 16 characters met lately are known at once.  The others of the
// scanner's buffer wait to be looked up, their slots fetched meanwhile.
inline void note_cut(Ranfel& r, const char* name, int len, int written) {
  Cut_table& t = r.cuts;
  Packed p;
  const Cut_table::Short* short_slot = nullptr;
  if (pack(name, len, &p)) {
    static_assert(Cut_table::recent_slots == 1 << 10, "the slot is the hash's top 10 bits");
    std::uint64_t h = short_hash(p);
    Cut_table::Short& recent = t.recent[h >> 54];
    if (recent.word[0] == p.word[0] && recent.word[1] == p.word[1]) return;
    recent = {{p.word[0], p.word[1]}};
    short_slot = &t.short_slots[(h >> 32) & t.short_mask];
  }
  const Scanner& s = r.scan;
  if (name < s.buf || name >= s.buf + Scanner::buffer_size) {  // a name without its splices
    settle_cuts(r);
    note_cut_slowly(r, name, len, written, p, static_cast<int>(s.yytext - s.buf));
    return;
  }
  if (t.n_waiting == Cut_table::waiting_size) settle_cuts(r);
  t.waiting[t.n_waiting++] = {static_cast<std::int16_t>(name - s.buf), static_cast<std::int16_t>(len),
                              static_cast<std::int16_t>(written)};
  if (short_slot)
    __builtin_prefetch(short_slot);
  else if (!t.seen.empty())
    __builtin_prefetch(&t.seen[long_key(name, len).hash & (t.seen.size() - 1)]);
}

}  // namespace ranfel
