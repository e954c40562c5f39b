// The fuzzer's bytes as a C source, in each mode that reads sources:
// substituting with an empty substitution file and truncating to a length
// longer than any name copy it unchanged; extracting reports only names
// that stand in it.
#include <cstdint>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source = bytes(data, size);
  reset({{"in.c", source}, {"empty.sub", ""}});
  check_copy(run({"empty.sub", "in.c"}), source, "substituting with no pairs");
  check_copy(run({"-n", "100000", "in.c"}), source, "truncating to a length beyond every name");
  check_report(run({"-X", "in.c"}), source);
  return 0;
}
