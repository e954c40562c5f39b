// The substitution table: old names and their replacements in 103 chains,
// and the chain number shared with the extraction table.
#pragma once

#include "rn_state.h"

namespace ranfel {

// The chain of a name: its character codes summed as signed bytes in a
// 16-bit signed sum, taken modulo 103 and made non-negative.
int hash(const char* name, int len);
int hash(const char* name);

void init_ranfel(Ranfel& r);
void install_subst(Ranfel& r, const char* name, int name_len, const char* replacement,
                   int replacement_len);
// The pair whose old name is exactly name[0..len), or null.
const Subst_rec* lookup_subst(Ranfel& r, const char* name, int len);

// True when two names agree in their first 132 characters.
bool same_significant(const char* a, int a_len, const char* b, int b_len);

}  // namespace ranfel
