// The extraction table: every name once with the type of its first
// occurrence, and the sorted report of Mode 2.  It is also the ignore list
// of truncation.
#pragma once

#include "rn_state.h"

namespace ranfel {

void init_extract(Ranfel& r);
void symbol_install(Ranfel& r, const char* name, int len, int type);
// With -c: a name that a #define defines is a macro name, wherever it was
// first met.
void symbol_define(Ranfel& r, const char* name, int len);
int symbol_lookup(Ranfel& r, const char* name, int len);
int count_symbols(Ranfel& r);
int compar(const Extract_rec* a, const Extract_rec* b);
const char* type_name(int type);
void sort_and_print(Ranfel& r);

}  // namespace ranfel
