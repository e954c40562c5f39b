// With -c and -n: one warning for each text that truncation writes two or
// more distinct names as.
#pragma once

#include "rn_state.h"

namespace ranfel {

// A name of the current token, written at the truncation length (cut, or
// whole and exactly that long), has been written as its first `written`
// bytes.
void note_cut(Ranfel& r, const char* name, int len, int written);

}  // namespace ranfel
