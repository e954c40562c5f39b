// With -c and -n: one warning for each text that truncation writes two or
// more distinct names as.
#pragma once

#include "rn_names.h"
#include "rn_state.h"

namespace ranfel {

// The names waiting in the queue looked up, in the order noted.
void look_up_waiting(Ranfel& r);
inline void settle_cuts(Ranfel& r) {
  if (r.cuts.n_waiting) look_up_waiting(r);
}

// A name not known to have been met, its token at buffer position at (its
// text may be elsewhere, without its splices): noted when it was never met
// before.
void note_cut_now(Ranfel& r, const char* name, int len, int written, int at);

// A name of the current token, written at the truncation length (cut, or
// whole and exactly that long), has been written as its first `written`
// bytes; p holds it packed when it has at most 16 characters.  Most names have been met before, most of them lately: those of
// up to 16 characters met lately are known at once.  The others of the
// scanner's buffer wait to be looked up, their slots fetched meanwhile.
inline void note_cut(Ranfel& r, const char* name, int len, int written, const Packed& p) {
  Cut_table& t = r.cuts;
  bool short_name = len <= 16;
  if (short_name) {
    Name_set::Short& recent = recent_slot(t.met, p);
    if (recent.word[0] == p.word[0] && recent.word[1] == p.word[1]) return;
    recent = {{p.word[0], p.word[1]}};
  }
  const Scanner& s = r.scan;
  if (name < s.buf || name >= s.buf + Scanner::buffer_size) {  // a name without its splices
    settle_cuts(r);
    note_cut_now(r, name, len, written, static_cast<int>(s.yytext - s.buf));
    return;
  }
  if (t.n_waiting == Cut_table::waiting_size) settle_cuts(r);
  t.waiting[t.n_waiting++] = {static_cast<std::int16_t>(name - s.buf), static_cast<std::int16_t>(len),
                              static_cast<std::int16_t>(written)};
  if (short_name)
    __builtin_prefetch(first_short_slot(t.met, p));
  else
    __builtin_prefetch(first_long_slot(t.met, name, len));
}

inline void note_cut(Ranfel& r, const char* name, int len, int written) {
  Packed p;
  pack(name, len, &p);
  note_cut(r, name, len, written, p);
}

}  // namespace ranfel
