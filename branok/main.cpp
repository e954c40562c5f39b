// branok: the cross-reference lister's program entry.
#include <memory>
#include <new>

#include "run_state.h"

// Builds the machine only once the memory reserve is held, then installs the signal handlers and
// hands over to branok_main, whose result is the exit status.
int main(int argc, char** argv) {
  static const char out_of_memory[] = "\nOut of memory\n";
  std::unique_ptr<branok::PosixMachine> machine;
  // A failed reserve and a failed allocation both leave machine null, so one test below covers the
  // two.
  if (branok::keep_memory_reserve()) machine.reset(new (std::nothrow) branok::PosixMachine);
  if (!machine) {
    branok::write_all(1, out_of_memory, sizeof out_of_memory - 1);
    return 7;
  }
  branok::install_signal_handlers();
  return branok::branok_main(argc, argv, *machine, true);
}
