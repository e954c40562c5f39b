// The scanner: one reading loop over all inputs of a run, cutting the text
// into tokens by the automaton's rules and running each token's action.
#pragma once

#include "rn_state.h"

namespace ranfel {

int yylex(Ranfel& r);
int input_char(Ranfel& r);

// Token actions.
void action_symbol(Ranfel& r, int type);
void action_keyword(Ranfel& r);
void read_comment(Ranfel& r);

}  // namespace ranfel
