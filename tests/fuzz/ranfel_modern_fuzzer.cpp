// The fuzzer's bytes as a C source, read with -c (today's C) in each mode
// that reads sources: substituting with an empty substitution file and
// truncating to a length longer than any name copy it unchanged; extracting
// reports only names that stand in it as its splices join it; truncating to
// 3 warns once of each text that several names become, and only of such.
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

// The first three characters of a name, a UTF-8 character counted once.
std::string first_three(const std::string& name) {
  size_t i = 0;
  for (int chars = 0; i < name.size() && chars < 3; ++chars)
    for (++i; i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80;) ++i;
  return name.substr(0, i);
}

// The warnings of -c -n3: "ranfel: in.c:N: A and B both become C" or
// "ranfel: in.c:N: A, B and D all become C", distinct names each written as
// C (its first three characters), each C in one warning only; then at most
// one known message.
void check_warnings(const Result& r) {
  const std::string head = "ranfel: in.c:";
  std::vector<std::string> cuts;
  size_t from = 0;
  while (from < r.err.size()) {
    size_t end = r.err.find('\n', from);
    if (end == std::string::npos) broken("warnings", "a line without its end");
    std::string line = r.err.substr(from, end - from);
    from = end + 1;
    size_t become = line.rfind(" both become ");
    size_t tail = 13;
    if (become == std::string::npos) {
      become = line.rfind(" all become ");
      tail = 12;
    }
    size_t names_at = line.find(": ", head.size());
    if (line.compare(0, head.size(), head) != 0 || become == std::string::npos || names_at == std::string::npos ||
        names_at > become) {
      if (from != r.err.size() || r.status != 1) broken("warnings", "not a warning: " + line);
      continue;  // the run's stop; check_result knows its messages
    }
    std::string cut = line.substr(become + tail);
    std::string list = line.substr(names_at + 2, become - names_at - 2);
    // The names are parted by ", " and a last " and "; a name holds neither.
    std::vector<std::string> names;
    size_t last_and = list.rfind(" and ");
    if (last_and == std::string::npos) broken("warnings", "one name: " + line);
    std::string firsts = list.substr(0, last_and);
    for (size_t at = 0;;) {
      size_t comma = firsts.find(", ", at);
      names.push_back(firsts.substr(at, comma == std::string::npos ? comma : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
    names.push_back(list.substr(last_and + 5));
    if ((names.size() == 2) != (tail == 13)) broken("warnings", "both or all: " + line);
    for (size_t i = 0; i < names.size(); ++i) {
      if (first_three(names[i]) != cut) broken("warnings", "a name not written as " + cut + ": " + line);
      for (size_t k = 0; k < i; ++k)
        if (names[k] == names[i]) broken("warnings", "a name twice: " + line);
    }
    for (const std::string& earlier : cuts)
      if (earlier == cut) broken("warnings", "a text twice: " + line);
    cuts.push_back(cut);
  }
  check_result(r, "-c: truncating to 3");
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
