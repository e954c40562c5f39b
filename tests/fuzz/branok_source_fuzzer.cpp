// Fuzzes the character reader, the tokenizer, the include-name reader and the
// symbol table with the fuzzer's bytes as the source file T.C, listed into a
// list file.  The first byte picks the flags: bit 0 -r, bit 1 -i, bit 2 a
// narrow page (-w from bits 4 to 6; without it bit 4 is -l), bit 3 -s.  One
// input in 4,096, picked by a hash of its bytes, makes a large run of a kind
// the hash picks too: the source repeated 64 times (line numbers of five
// digits, list files of several writes), the source after 32,767 empty lines
// (its names recorded on lines past 16 bits), or the source after thousands
// of names, with -e (the name table fills).  A hash rather than a flag keeps
// them rare: most mutations of a large run are small runs again, so the
// slow runs cannot take over the corpus.  A run that ends
// with status 0 must have listed every byte of the file exactly once, in
// order, apart from the include names (which are read but not listed, and
// with -i replaced by the line end and the nested file), under consecutive
// line numbers, in pages of 60 counted lines, and written a well-formed table
// and the summary; the screen must show what the list file holds.  A full
// table ends the run with status 5, its message and the log's records.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "listing.h"

namespace {

const std::string a_h = "int a_h;\n";  // the one header there is to include

// What -i finds is known for names without a directory only; other inputs
// run without -i.
bool names_stay_inside(const std::string& t) {
  for (size_t p = 0; p < t.size(); ++p) {
    std::string name;
    if (fuzz::delimited_name_at(t, p, &name) == std::string::npos) continue;
    if (name.find_first_of("/\\") != std::string::npos) return false;
  }
  return true;
}

// What -i lists in place of an include name: the line end, and the header
// when the name finds it (a drive letter is dropped, letter case ignored).
std::string nested_listing(std::string name) {
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) name.erase(0, 2);
  return strcasecmp(name.c_str(), "A.H") == 0 ? "\n" + a_h : "\n";
}

// The (text, listed) positions a search has been at: an open-addressing
// table, since the search may visit a pair for every byte.
class Seen {
 public:
  explicit Seen(size_t expected) {
    size_t n = 1024;
    while (n < 2 * expected) n *= 2;
    slots_.assign(n, 0);
  }
  // False when the pair was there already.
  bool insert(size_t i, size_t j) {
    uint64_t key = ((static_cast<uint64_t>(i) << 32) | j) + 1;
    size_t mask = slots_.size() - 1;
    for (size_t at = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; at = (at + 1) & mask) {
      if (slots_[at] == key) return false;
      if (slots_[at] == 0) {
        slots_[at] = key;
        return ++count_ * 2 < slots_.size() || (grow(), true);
      }
    }
  }
  size_t size() const { return count_; }

 private:
  void grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, 0);
    count_ = 0;
    for (uint64_t key : old)
      if (key) insert(static_cast<size_t>((key - 1) >> 32), static_cast<size_t>((key - 1) & 0xFFFFFFFFu));
  }
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

// Whether listed is the text with some include names taken out (and with -i
// replaced by what the nested file lists).  A search over (text, listed)
// positions; gives up (true) on inputs too tangled to decide quickly.
bool listed_once_each(const std::string& text, const std::string& listed, bool includes) {
  if (text.find_first_of("<>\"") == std::string::npos) return text == listed;  // no name to skip
  std::vector<std::pair<size_t, size_t>> stack{{0, 0}};
  Seen seen(text.size() + 16);
  const size_t limit = 200000 + 2 * text.size();
  while (!stack.empty()) {
    auto [i, j] = stack.back();
    stack.pop_back();
    if (!seen.insert(i, j)) continue;
    if (seen.size() > limit) return true;
    if (i == text.size() && j == listed.size()) return true;
    std::string name;
    size_t end = fuzz::delimited_name_at(text, i, &name);
    if (end != std::string::npos) {
      std::string with = includes ? nested_listing(name) : "";
      if (fuzz::text_at(listed, j, with)) stack.push_back({end, j + with.size()});
    }
    if (i < text.size() && j < listed.size() && text[i] == listed[j])
      stack.push_back({i + 1, j + 1});
  }
  return false;
}

// The screen gets every byte of the list file but the summary, with the
// banners before it, the table's notice before the table and the console's
// summary before the line end that closes the run.
void check_screen(const std::string& lst, const std::string& console) {
  size_t table = fuzz::find_text(lst, "\n\fBRANOK ...     ");
  size_t summary = fuzz::rfind_text(lst, "\nAllowable Symbols: ");
  size_t table_end = fuzz::rfind_text(lst, "\n\f\n", summary);
  if (table == std::string::npos || summary == std::string::npos || table_end == std::string::npos)
    fuzz::fail("no table in the list file", lst);
  std::string expected = "\nBRANOK ...   v1.0\nBRANOK ...    " + std::string(fuzz::fixed_pdate) +
                         "\n" + lst.substr(0, table) +
                         "\nWriting Cross Reference Table... Please Wait...\n" +
                         lst.substr(table, table_end + 2 - table) + lst.substr(summary) +
                         lst.substr(table_end + 2, summary - table_end - 2);
  if (console != expected)
    fuzz::fail("the screen differs from the list file", console + "\n---\n" + expected);
}

enum class Large { none, repeated, past_16_bits, full_table };

Large large_run(const uint8_t* data, size_t size, int* names) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  if (h % 4096 != 0) return Large::none;
  *names = 4800 + static_cast<int>((h >> 20) % 256);
  return static_cast<Large>(1 + (h >> 12) % 3);
}

// Distinct names, ten to a line, spread over the alphabetic chains and in
// order within each, so that each goes to the end of its chain at once.
std::string many_names(int n) {
  const char* const first = "_AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
  std::string text;
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "%c%03d", first[i % 53], i / 53);
    text += name;
    text += i % 10 == 9 ? ";\n" : " ";
  }
  return text + "\n";
}

// A full table: its message on the console, and in the log, before the
// records of the exit and of its table, at most as many names as slots.
void check_full_table(fuzz::FuzzMachine& m) {
  const std::string message = "\nSymbol table overflow\n";
  if (fuzz::find_text(m.console, message) == std::string::npos)
    fuzz::fail("status 5 without its message", m.console);
  std::string log = m.read("BRANOK.LOG");
  size_t record = fuzz::find_text(log, message + "BRANOK program data...ID# 5\n");
  if (record == std::string::npos ||
      fuzz::find_text(log, "BRANOK program data...ID# 100\n", record) == std::string::npos)
    fuzz::fail("a full table without its log records", log);
  size_t count = fuzz::rfind_text(log, "; Unique id cnt - ");
  if (count == std::string::npos || std::atoi(log.c_str() + count + 18) > 5000)
    fuzz::fail("more names than the table has slots", log);
}

std::string show(const std::string& a, const std::string& b) {
  return "input:\n" + a + "\n--- listed:\n" + b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  int names = 0;
  Large large = large_run(data, size, &names);
  if (large == Large::repeated && source.size() <= 256) {
    std::string once = source;
    for (int i = 1; i < 64; ++i) source += once;
  } else if (large == Large::past_16_bits) {
    source = std::string(32767, '\n') + source;
  } else if (large == Large::full_table) {
    source = many_names(names) + source;
  }
  bool full_table = large == Large::full_table;
  std::string text = fuzz::text_mode(source);
  bool res_words = mode & 1;
  bool includes = (mode & 2) && names_stay_inside(text);
  bool screen = mode & 8;
  bool listing_only = !(mode & 4) && (mode & 16);
  int maxcol = (mode & 4) ? 31 + ((mode >> 4) & 7) * 16 : 78;

  fuzz::FuzzMachine m({{"T.C", source}, {"A.H", a_h}});
  std::vector<std::string> args{"T.C"};
  if (res_words) args.push_back("-r");
  if (includes) args.push_back("-i");
  if (mode & 4) args.insert(args.end(), {"-w", std::to_string(maxcol)});
  if (screen) args.push_back("-s");
  if (listing_only) args.push_back("-l");
  if (full_table) args.push_back("-e");
  args.insert(args.end(), {"-o", "out.lst"});

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  if (status == 4) {
    if (fuzz::find_text(m.console, "\nError scanning #INCLUDE fileid: ") == std::string::npos)
      fuzz::fail("status 4 without its message", m.console);
    return 0;
  }
  if (status == 5) {
    check_full_table(m);
    return 0;
  }
  if (status != 0)
    fuzz::fail("status " + std::to_string(status) + " for a plain source", m.console);

  std::string lst = m.read("out.lst");
  fuzz::Listing listing;
  fuzz::ListingLayout layout{fuzz::fixed_pdate, maxcol, listing_only};
  std::string error = fuzz::parse_listing(lst, layout, &listing);
  if (error.empty()) error = fuzz::check_xref(listing);
  if (!error.empty()) fuzz::fail("list file: " + error, lst);
  if (listing.file_starts.size() != 1) fuzz::fail("one source, several top-level files", lst);
  if (!listed_once_each(text, listing.text, includes))
    fuzz::fail("the listing is not the source byte for byte", show(text, listing.text));
  if (!includes)
    for (size_t k = 0; k < listing.edtnums.size(); ++k)
      if (listing.edtnums[k] != static_cast<int>(k) + 1)
        fuzz::fail("file line numbers differ from the run's in a run of one file", lst);
  if (listing_only && listing.unique != 0) fuzz::fail("symbols counted with -l", lst);
  if (listing_only) return 0;  // the console has no summary, the screen no table
  if (screen && !includes) check_screen(lst, m.console);
  std::string tail = "\nUnique    Symbols: " + std::to_string(listing.unique) + "\n";
  if (!screen && !fuzz::ends_with(m.console, tail))
    fuzz::fail("the console does not end with the summary of the list file", m.console);
  return 0;
}
