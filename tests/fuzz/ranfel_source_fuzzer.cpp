// The fuzzer's bytes as a C source, in each mode that reads sources:
// substituting with an empty substitution file and truncating to a length
// longer than any name copy it unchanged; extracting reports only names
// that stand in it.
#include <cstdint>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

namespace {

void check_copy(const Result& r, const std::string& source, const char* what) {
  check_result(r, what);
  if (r.status == 0 && r.out != source) broken(what, "the output is not the source");
  if (r.status == 1 && source.compare(0, r.out.size(), r.out) != 0)
    broken(what, "the output so far is not the start of the source");
}

void check_report(const Result& r, const std::string& source) {
  check_result(r, "extracting");
  if (r.status != 0) {
    if (!r.out.empty()) broken("extracting", "a report after a failure");
    return;
  }
  // Every line of the report is empty, a group header or a name of the
  // source; a string literal may span lines, so its lines are looked for whole.
  size_t from = 0;
  while (from < r.out.size()) {
    size_t end = r.out.find('\n', from);
    std::string line = r.out.substr(from, end - from);
    from = end + 1;
    if (line.empty() || line == "/* MACROS */" || line == "/* IDENTIFIERS */" ||
        line == "/* STRINGS */")
      continue;
    if (source.find(line) == std::string::npos) broken("extracting", "reported " + line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source = bytes(data, size);
  reset({{"in.c", source}, {"empty.sub", ""}});
  check_copy(run({"empty.sub", "in.c"}), source, "substituting with no pairs");
  check_copy(run({"-n", "100000", "in.c"}), source, "truncating to a length beyond every name");
  check_report(run({"-X", "in.c"}), source);
  return 0;
}
