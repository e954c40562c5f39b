// With -c and -n: one warning for each text that truncation writes two or
// more distinct names as.
#pragma once

#include "rn_state.h"
#include "rn_words.h"

namespace ranfel {

// The slot among the short names met lately for a packed name: the top 12
// bits of a hash of its words.
inline Cut_table::Short& recent_cut(Cut_table& t, const Packed& p) {
  static_assert(Cut_table::recent_slots == 1 << 12, "the slot is the hash's top 12 bits");
  std::uint64_t h = (p.word[0] * 0x9E3779B97F4A7C15ull) ^ (p.word[1] * 0xC2B2AE3D27D4EB4Full);
  return t.recent[h >> 52];
}

// A name that was not met lately (a short one, packed in p, or one of more
// than 16 characters): noted when it was never met before.
void note_cut_slowly(Ranfel& r, const char* name, int len, int written, const Packed& p);

// A name of the current token, written at the truncation length (cut, or
// whole and exactly that long), has been written as its first `written`
// bytes.  Most names are met again soon: those of up to 16 characters are
// known then by a look at one slot.
inline void note_cut(Ranfel& r, const char* name, int len, int written) {
  Packed p;
  if (pack(name, len, &p)) {
    const Cut_table::Short& recent = recent_cut(r.cuts, p);
    if (recent.word[0] == p.word[0] && recent.word[1] == p.word[1]) return;
  }
  note_cut_slowly(r, name, len, written, p);
}

}  // namespace ranfel
