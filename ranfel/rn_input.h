// The sequence of input files: opening a file for reading, and the next
// source file from the command line or the work file.
#pragma once

#include "rn_state.h"

namespace ranfel {

// A handle open for reading on the named file; a file that cannot be
// opened, or a directory, stops the run with "could not open".
int try_r_open(Ranfel& r, const char* name);

// Closes the current input, switches Mode 3 to 1 and 5 to 4, and opens the
// next source file as the scanner's input: 1, or 0 when none is left.
int next_yyin(Ranfel& r);

}  // namespace ranfel
