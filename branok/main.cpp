// branok: the cross-reference lister's program entry.
#include "usage.h"

int main(int argc, char** argv) { return branok::branok_main(argc, argv); }
