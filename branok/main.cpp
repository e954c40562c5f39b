// branok: the cross-reference lister's program entry.
#include "run_state.h"

int main(int argc, char** argv) {
  branok::install_signal_handlers();
  branok::PosixMachine machine;
  return branok::branok_main(argc, argv, machine);
}
