// The substituter's entry point as a library routine.
#pragma once

namespace ranfel {
int ranfel_main(int argc, char** argv);
}
