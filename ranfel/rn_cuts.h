// With -c and -n: a warning for each pair of distinct names that
// truncation writes alike.
#pragma once

#include "rn_state.h"

namespace ranfel {

// A name of a source has been written as its first `written` characters
// (the whole name when it was not cut).
void note_cut(Ranfel& r, const char* name, int len, int written);

}  // namespace ranfel
