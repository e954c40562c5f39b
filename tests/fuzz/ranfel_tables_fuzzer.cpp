// The fuzzer's bytes as a substitution file and as an ignore file, each
// followed by a fixed source.  Truncation only ever removes characters of
// names; a substitution file of pairs that only rename names to themselves
// changes nothing.
#include <cstdint>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

namespace {

const char* const source =
    "#define LIMIT 10\n"
    "/* counts the words */\n"
    "static int counter = 0;\n"
    "int main(int argc, char **argv) {\n"
    "    char *text = \"a counter of words\";\n"
    "    while (counter < LIMIT) counter = counter + 1;\n"
    "    return argc > 1 ? counter : 'x';\n"
    "}\n";

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string without_names(const std::string& text) {
  std::string rest;
  for (char c : text)
    if (!name_char(c)) rest += c;
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string table = bytes(data, size);
  reset({{"t.sub", table}, {"t.ign", table}, {"src.c", source}});

  Result subst = run({"t.sub", "src.c"});
  check_result(subst, "substituting");

  Result cut = run({"-n3", "-Mt.ign", "src.c"});
  check_result(cut, "truncating with an ignore file");
  if (cut.status == 0 && without_names(cut.out) != without_names(source))
    broken("truncating with an ignore file", "more than name characters changed:\n" + cut.out);
  return 0;
}
