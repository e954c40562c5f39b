// The collision warnings of -c with -n, against a model: names of every
// length up to 40, alike but for one character here or there, met once and
// met again after others, at truncation lengths on both sides of the
// boundaries where names are packed differently.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_in_dir.h"

namespace {

using Collision_warnings = Run_in_dir;

// Names that differ from one another in their last character, their
// ninth, their seventeenth, or their length alone.
std::vector<std::string> alike_names() {
  std::vector<std::string> names;
  for (int len = 1; len <= 40; ++len) {
    std::string base = "x" + std::string(static_cast<std::size_t>(len - 1), 'a');
    names.push_back(base);
    std::string last = base;
    last.back() = 'b';
    names.push_back(last);
    for (int at : {8, 16}) {
      if (at >= len) continue;
      std::string mid = base;
      mid[static_cast<std::size_t>(at)] = 'c';
      names.push_back(mid);
    }
  }
  return names;
}

// Names with a cut of their own at three characters and more, met between
// the rounds so that the names met lately are others.
std::vector<std::string> other_names() {
  std::vector<std::string> names;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b) names.push_back(std::string("g") + a + b + "12345678901234567890");
  return names;
}

// The warnings the model expects: one for each text that two or more names
// are written as (a name of at least the cut's length, written as its first
// `cut` characters), naming them in the order first met, at the line of the
// second (each name stands on a line of its own), in the order in which the
// texts got their second name.
std::string expected_warnings(const std::vector<std::string>& met, int cut) {
  std::set<std::string> seen;
  std::map<std::string, std::vector<std::string>> became;
  std::vector<std::pair<std::string, std::size_t>> order;  // text, line of its second name
  for (std::size_t i = 0; i < met.size(); ++i) {
    const std::string& name = met[i];
    if (static_cast<int>(name.size()) < cut || !seen.insert(name).second) continue;
    std::string written = name.substr(0, static_cast<std::size_t>(cut));
    std::vector<std::string>& names = became[written];
    names.push_back(name);
    if (names.size() == 2) order.emplace_back(written, i + 1);
  }
  std::string text;
  for (const auto& [written, line] : order) {
    const std::vector<std::string>& names = became[written];
    text += "ranfel: a.c:" + std::to_string(line) + ": ";
    for (std::size_t k = 0; k < names.size(); ++k)
      text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    text += (names.size() == 2 ? " both become " : " all become ") + written + "\n";
  }
  return text;
}

TEST_F(Collision_warnings, EachTextWrittenForSeveralNamesIsWarnedOfOnceWhateverTheirLength) {
  std::vector<std::string> alike = alike_names(), others = other_names();
  std::vector<std::string> met;
  for (int round = 0; round < 3; ++round) {
    // Every round meets the names in another order.
    for (std::size_t i = 0; i < alike.size(); ++i) met.push_back(alike[(i * 7 + round * 13) % alike.size()]);
    met.insert(met.end(), others.begin(), others.end());
  }
  std::string source;
  for (const std::string& name : met) source += "int " + name + ";\n";
  write_file("a.c", source);
  for (int cut : {3, 7, 8, 9, 15, 16, 17, 24, 33}) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    Run_result r = run({"-c", "-n" + std::to_string(cut), "a.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected_warnings(met, cut));
  }
}

// Thousands of names cut alike give one warning that names each once: the
// warnings grow with the names, not with their pairs.
TEST_F(Collision_warnings, ManyNamesWrittenAlikeGiveOneWarning) {
  std::string source, names;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "table_" + std::to_string(i);
    source += "int " + name + ";\n";
    names += (i == 0 ? "" : i == 4999 ? " and " : ", ") + name;
  }
  write_file("a.c", source);
  Run_result r = run({"-c", "-n5", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err == "ranfel: a.c:2: " + names + " all become table\n");
}

// A write of standard output that fails stops the run; the names noted
// before it are warned of first, wherever the failing write falls among
// the buffer's refills and the names looked up together.
TEST_F(Collision_warnings, NamesMetBeforeAFailedWriteAreWarnedOf) {
  constexpr int block = 65536;  // standard output is written when this much waits
  for (int before = block - 600; before <= block - 2; before += 7) {
    write_file("a.c", std::string(static_cast<std::size_t>(before), ';') + "alpha1 alpha2 gamma_z\n");
    Run_result r = run({"-c", "-n5", "a.c"}, [](ranfel::Ranfel& s) {
      ::close(s.out.fd);
      s.out.fd = ::open("/dev/full", O_WRONLY);
    });
    // "alpha alpha" reaches the output when both names are written: the second is noted then
    bool second_written = before + 11 <= block;
    std::string warning = "ranfel: a.c:1: alpha1 and alpha2 both become alpha\n";
    EXPECT_EQ(r.status, 1) << before;
    EXPECT_EQ(r.err, (second_written ? warning : "") + "write error on standard output\n") << before;
  }
}

}  // namespace
