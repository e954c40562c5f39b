// The dry run's unified diff of one source, made from the tokens that the
// run wrote otherwise: no search for a shortest edit is needed, since the
// text between them is the same in both.
#pragma once

#include <string>
#include <vector>

#include "rn_state.h"

namespace ranfel {

// Appends to `out` the diff of name from old_text to new_text ("--- a/NAME",
// "+++ b/NAME", hunks with three lines of context), where `changes` are the
// stretches that differ, in order, and nothing else does.
void unified_diff(std::string& out, const std::string& name, const std::string& old_text,
                  const std::string& new_text, const std::vector<Edit_run::Change>& changes);

}  // namespace ranfel
