// The fuzzer's bytes as a C source, read with -c (today's C) in each mode
// that reads sources: substituting with an empty substitution file and
// truncating to a length longer than any name copy it unchanged; extracting
// reports only names that stand in it as its splices join it; truncating to
// 3 names each pair of names written alike once, and only such pairs.
#include <cstdint>
#include <string>
#include <vector>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

namespace {

// The source as its splices join it: a backslash directly before a line
// end, or before a carriage return and a line end, taken away.
std::string spliced(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    else if (t[i] == '\\' && i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') i += 2;
    else out += t[i];
  }
  return out;
}

// The warnings of -c -n3: "ranfel: A and B both become C", A and B distinct
// names written as C (their first 3 characters, or the whole name when it is
// C), each pair once; then at most one known message.
void check_warnings(const Result& r) {
  const std::string head = "ranfel: ", mid = " and ", tail = " both become ";
  std::vector<std::string> seen;
  size_t from = 0;
  while (from < r.err.size()) {
    size_t end = r.err.find('\n', from);
    if (end == std::string::npos) broken("warnings", "a line without its end");
    std::string line = r.err.substr(from, end - from);
    from = end + 1;
    if (line.compare(0, head.size(), head) != 0) {
      if (from != r.err.size() || r.status != 1 || !known_error(line + "\n"))
        broken("warnings", "not a warning: " + line);
      continue;
    }
    size_t become = line.rfind(tail);
    if (become == std::string::npos) broken("warnings", line);
    std::string cut = line.substr(become + tail.size());
    std::string pair = line.substr(head.size(), become - head.size());
    bool found = false;
    for (size_t at = pair.find(mid); at != std::string::npos; at = pair.find(mid, at + 1)) {
      std::string a = pair.substr(0, at), b = pair.substr(at + mid.size());
      if (a != b && a.compare(0, 3, cut) == 0 && b.compare(0, 3, cut) == 0 && cut.size() == 3)
        found = true;
    }
    if (!found) broken("warnings", "names not written alike: " + line);
    for (const std::string& earlier : seen)
      if (earlier == line) broken("warnings", "a pair twice: " + line);
    seen.push_back(line);
  }
  if (r.status != 0 && r.status != 1) broken("warnings", "status " + std::to_string(r.status));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source = bytes(data, size);
  reset({{"in.c", source}, {"empty.sub", ""}});
  check_copy(run({"-c", "empty.sub", "in.c"}), source, "-c: substituting with no pairs");
  check_copy(run({"-c", "-n", "100000", "in.c"}), source, "-c: truncating beyond every name");
  check_report(run({"-c", "-X", "in.c"}), spliced(source));
  check_warnings(run({"-c", "-n3", "in.c"}));
  return 0;
}
