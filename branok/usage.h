// The lister's entry point as a library routine.
#pragma once

namespace branok {
int branok_main(int argc, char** argv);
}
