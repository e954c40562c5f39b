// The substituter's driver: a run over one command line.
#pragma once

#include "rn_state.h"

namespace ranfel {

// Runs the program over a command line with the given state; returns the
// exit status.
int ranfel_run(Ranfel& r, int argc, char** argv);
// The program entry: a fresh run state over the command line.
int ranfel_main(int argc, char** argv);

}  // namespace ranfel
