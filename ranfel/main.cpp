// ranfel: the identifier substituter's program entry.
#include "rn_host.h"
#include "rn_main.h"

int main(int argc, char** argv) {
  // Comes before the run, so a failed reserve ends with status 1.
  if (!ranfel::keep_memory_reserve()) {
    static const char message[] = "out of memory\n";
    // sizeof is 15 with the NUL, so 14 bytes go out.
    ranfel::posix_host().write_all(2, message, sizeof message - 1);
    return 1;
  }
  return ranfel::ranfel_main(argc, argv);
}
