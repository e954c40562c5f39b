// ranfel: the identifier substituter's program entry.
#include "rn_main.h"

int main(int argc, char** argv) { return ranfel::ranfel_main(argc, argv); }
