// Fuzzes the queue-file reader and the #qpath path reader: the fuzzer's bytes
// are the queue file, beside a few real sources (one found only through an
// alternate directory, one that includes itself), with -i.  The first byte
// picks the flags: bit 0 -g, bit 1 -r, bit 2 a source named after the queue.
// The queue itself is never listed nor cross-referenced: a run that ends
// with status 0 lists whole files only, each exactly as it lists when named
// alone, and its table holds only names of the real files.
#include <cstdint>
#include <map>
#include <set>

#include "fuzz_support.h"
#include "listing.h"

namespace {

// The queue and the list file have names that no queue entry can spell.
const char* const queue_name = "q-1";
const char* const list_name = "o-1";

const std::map<std::string, std::string> sources = {
    {"MAIN.C", "#include \"UTIL.H\"\nint main_v; /* main */\n"},
    {"UTIL.H", "int util_v;\n"},
    {"sub/IO.C", "long io_v;\n"},
    {"LOOP.C", "#include <loop.c>\nchar loop_v;\r\n"},
};

std::vector<std::string> piece_listings;  // what each source lists alone
std::set<std::string> known_names;        // every name the sources hold

[[noreturn]] void setup_failed(const std::string& what) { fuzz::fail("setup: " + what, ""); }

void learn_sources() {
  for (const auto& src : sources) {
    fuzz::FuzzMachine m(sources);
    if (fuzz::run_lister({src.first, "-i", "-r", "-o", list_name}, m) != 0) setup_failed(m.console);
    fuzz::Listing listing;
    fuzz::ListingLayout layout{fuzz::fixed_pdate, 78, false};
    std::string error = fuzz::parse_listing(m.read(list_name), layout, &listing);
    if (!error.empty()) setup_failed(error);
    piece_listings.push_back(listing.text);
    for (const fuzz::XrefEntry& e : listing.xref) known_names.insert(e.name);
  }
}

bool is_piece(const std::string& text) {
  for (const std::string& p : piece_listings)
    if (p == text) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  learn_sources();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string queue(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::map<std::string, std::string> files = sources;
  files[queue_name] = queue;
  fuzz::FuzzMachine m(files);
  std::vector<std::string> args{std::string("@") + queue_name};
  if (mode & 4) args.push_back("UTIL.H");
  if (mode & 1) args.push_back("-g");
  if (mode & 2) args.push_back("-r");
  args.insert(args.end(), {"-i", "-o", list_name});

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  if (status == 3 && !(mode & 1)) {
    if (fuzz::find_text(m.console, "\nUnable to open input file: ") == std::string::npos)
      fuzz::fail("status 3 without its message", m.console);
    return 0;
  }
  if (status == 4) {
    if (fuzz::find_text(m.console, "\nError scanning #INCLUDE fileid: ") == std::string::npos)
      fuzz::fail("status 4 without its message", m.console);
    return 0;
  }
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " for a queue", m.console);

  std::string lst = m.read(list_name);
  fuzz::Listing listing;
  fuzz::ListingLayout layout{fuzz::fixed_pdate, 78, false};
  std::string error = fuzz::parse_listing(lst, layout, &listing);
  if (error.empty()) error = fuzz::check_xref(listing);
  if (!error.empty()) fuzz::fail("list file: " + error, lst);
  for (size_t k = 0; k < listing.file_starts.size(); ++k) {
    size_t from = listing.file_starts[k];
    size_t to =
        k + 1 < listing.file_starts.size() ? listing.file_starts[k + 1] : listing.text.size();
    std::string piece = listing.text.substr(from, to - from);
    if (!is_piece(piece)) fuzz::fail("a listed file differs from its listing alone", piece);
  }
  for (const fuzz::XrefEntry& e : listing.xref)
    if (!known_names.count(e.name))
      fuzz::fail("the table holds a name of no source: " + e.name, lst);
  return 0;
}
