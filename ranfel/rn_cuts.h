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

// A name that is not known to have been met (a short one, packed in p, met
// for the first time, or one of more than 16 characters): noted when it
// was never met before.
void note_cut_slowly(Ranfel& r, const char* name, int len, int written, const Packed& p);

// A name of the current token, written at the truncation length (cut, or
// whole and exactly that long), has been written as its first `written`
// bytes.  Most names have been met before: those of up to 16 characters
// are known then at once.
inline void note_cut(Ranfel& r, const char* name, int len, int written) {
  Packed p;
  if (pack(name, len, &p) && short_met(r.cuts, p)) return;
  note_cut_slowly(r, name, len, written, p);
}

}  // namespace ranfel
