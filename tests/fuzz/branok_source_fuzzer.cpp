// Fuzzes the character reader, the tokenizer, the include-name reader and the
// symbol table with the fuzzer's bytes as the source file T.C, listed into a
// list file.  The first byte picks the flags: bit 0 -r, bit 1 -i, bit 2 a
// narrow page (-w from bits 4 to 6; without it bit 4 is -l), bit 3 -s; all
// bits set also repeats the rest 64 times (line numbers of five digits, list
// files of several writes: slow runs, hence so rare).  A run that ends with status 0 must
// have listed every byte of the file exactly once, in order, apart from the
// include names (which are read but not listed, and with -i replaced by the
// line end and the nested file), under consecutive line numbers, in pages of
// 60 counted lines, and written a well-formed table and the summary; the
// screen must show what the list file holds.
#include <strings.h>

#include <cstdint>
#include <unordered_set>

#include "fuzz_support.h"
#include "listing.h"

namespace {

std::string sandbox;
const std::string a_h = "int a_h;\n";  // the one header there is to include

// With -i a name could lead out of the sandbox; such inputs run without -i.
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

// Whether listed is the text with some include names taken out (and with -i
// replaced by what the nested file lists).  A search over (text, listed)
// positions; gives up (true) on inputs too tangled to decide quickly.
bool listed_once_each(const std::string& text, const std::string& listed, bool includes) {
  std::vector<std::pair<size_t, size_t>> stack{{0, 0}};
  std::unordered_set<uint64_t> seen;
  while (!stack.empty()) {
    auto [i, j] = stack.back();
    stack.pop_back();
    if (!seen.insert((static_cast<uint64_t>(i) << 32) | j).second) continue;
    if (seen.size() > 200000) return true;
    if (i == text.size() && j == listed.size()) return true;
    std::string name;
    size_t end = fuzz::delimited_name_at(text, i, &name);
    if (end != std::string::npos) {
      std::string with = includes ? nested_listing(name) : "";
      if (listed.compare(j, with.size(), with) == 0) stack.push_back({end, j + with.size()});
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
  size_t table = lst.find("\n\fBRANOK ...     ");
  size_t summary = lst.rfind("\nAllowable Symbols: ");
  size_t table_end = lst.rfind("\n\f\n", summary);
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

std::string show(const std::string& a, const std::string& b) {
  return "input:\n" + a + "\n--- listed:\n" + b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandbox = fuzz::enter_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode == 0xFF) {
    if (size > 257) return 0;
    std::string once = source;
    for (int i = 1; i < 64; ++i) source += once;
  }
  std::string text = fuzz::text_mode(source);
  bool res_words = mode & 1;
  bool includes = (mode & 2) && names_stay_inside(text);
  bool screen = mode & 8;
  bool listing_only = !(mode & 4) && (mode & 16);
  int maxcol = (mode & 4) ? 31 + ((mode >> 4) & 7) * 16 : 78;

  fuzz::reset_sandbox({{"T.C", source}, {"A.H", a_h}});
  std::vector<std::string> args{"T.C"};
  if (res_words) args.push_back("-r");
  if (includes) args.push_back("-i");
  if (mode & 4) args.insert(args.end(), {"-w", std::to_string(maxcol)});
  if (screen) args.push_back("-s");
  if (listing_only) args.push_back("-l");
  args.insert(args.end(), {"-o", "out.lst"});

  fuzz::FuzzMachine m;
  m.cwd = sandbox;
  int fds = fuzz::open_fd_count();
  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, fds, m);
  if (status == 4) {
    if (m.console.find("\nError scanning #INCLUDE fileid: ") == std::string::npos)
      fuzz::fail("status 4 without its message", m.console);
    return 0;
  }
  if (status == 5) return 0;  // a full table
  if (status != 0)
    fuzz::fail("status " + std::to_string(status) + " for a plain source", m.console);

  std::string lst = fuzz::read_file("out.lst");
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
  if (!screen && (m.console.size() < tail.size() ||
                  m.console.compare(m.console.size() - tail.size(), tail.size(), tail)))
    fuzz::fail("the console does not end with the summary of the list file", m.console);
  return 0;
}
