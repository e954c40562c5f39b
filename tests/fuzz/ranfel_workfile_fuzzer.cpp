// The fuzzer's bytes as a work file naming sources (a few of them exist) and
// as the words of a command line.
#include <cstdint>

#include "ranfel_support.h"

using namespace ranfel_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = bytes(data, size);
  std::map<std::string, std::string> files = {
      {"a.c", "int alpha = 1; /* a */\n"},
      {"b.c", "#define BETA \"b\"\nchar *beta = BETA;\n"},
      {"s", "alpha omega BETA GAMMA\n"},
      {"w", text},
  };
  reset(files);
  check_result(run({"-F", "w", "-X"}), "extracting from a work file");
  check_result(run({"s", "-Fw"}), "substituting from a work file");

  // The same bytes as command-line words, split at NUL bytes and line ends.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == '\0' || c == '\n') {
      words.push_back(word);
      word.clear();
      if (words.size() == 16) break;
    } else {
      word += c;
    }
  }
  if (words.size() < 16 && !word.empty()) words.push_back(word);
  reset(files);
  check_result(run(words), "a command line");
  return 0;
}
