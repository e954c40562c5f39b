// Fuzzes the tokenizer of today's C (-c) and the growing name table with the
// fuzzer's bytes as the source file T.C, listed into a list file.  The first
// byte picks the flags: bit 0 -r, bit 1 -i (with a header A.H beside, and a
// header B.H that includes A.H), bit 2 a narrow page (-w from
// bits 4 to 6), bit 3 -s.  Every run ends with status 0 (-c never overflows
// and a nested file that is missing never ends the run) and a well-formed
// list file whose table is in report order; without -i the listing is the
// source byte for byte, include names too; every reference of the table
// points at a line that holds the name (the line joined with the next ones
// across its splices), no keyword is in the table without -r, and a header
// is listed at most once.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing.h"

namespace {

const std::string a_h = "int a_h;\n";
const std::string b_h = "#include \"A.H\"\nint b_h;\n";

const char* const keywords[] = {
    "auto",     "break",    "case",     "char",       "const",    "continue",  "default",
    "do",       "double",   "else",     "enum",       "extern",   "float",     "for",
    "goto",     "if",       "inline",   "int",        "long",     "register",  "restrict",
    "return",   "short",    "signed",   "sizeof",     "static",   "struct",    "switch",
    "typedef",  "union",    "unsigned", "void",       "volatile", "while",     "_Alignas",
    "_Alignof", "_Atomic",  "_Bool",    "_Complex",   "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local",
};

// The lines of the listing, from 1.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

// Line n with the lines a backslash at its end splices to it.
std::string logical_line(const std::vector<std::string>& lines, size_t n) {
  std::string joined = lines[n - 1];
  for (size_t k = n; !joined.empty() && joined.back() == '\\' && k < lines.size(); ++k) {
    joined.pop_back();
    joined += lines[k];
  }
  return joined;
}

// The text as its splices join its lines.
std::string spliced(const std::string& text) {
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    else joined += text[i];
  }
  return joined;
}

// With -c an include name keeps its blanks; where the table cuts such a
// name, or a blank ends it, it prints like another name, so the order of the
// table cannot be read back.  Whether a line that mentions include holds a
// blank after its first delimiter.
bool blank_in_include_name(const std::string& spliced) {
  for (const std::string& line : lines_of(spliced)) {
    if (fuzz::find_text(line, "include") == std::string::npos) continue;
    size_t open = line.find_first_of("\"<");
    if (open != std::string::npos && line.find(' ', open) != std::string::npos) return true;
  }
  return false;
}

void check_references(const fuzz::Listing& listing, const std::string& text, bool res_words,
                      const std::string& lst) {
  std::vector<std::string> lines = lines_of(listing.text);
  for (const fuzz::XrefEntry& e : listing.xref) {
    // An include name may read like a keyword (or begin like one): a name
    // that stands right after a quote or a '<' (in the text as its splices
    // join it) may be one.
    bool include_name = fuzz::find_text(text, "\"" + e.name) != std::string::npos ||
                        fuzz::find_text(text, "<" + e.name) != std::string::npos;
    if (!res_words && !include_name)
      for (const char* k : keywords)
        if (e.name == k) fuzz::fail("the keyword " + e.name + " in the table", lst);
    for (int r : e.refs) {
      if (r < 1 || static_cast<size_t>(r) > lines.size())
        fuzz::fail("a reference past the listing: " + e.name, lst);
      if (logical_line(lines, static_cast<size_t>(r)).find(e.name) == std::string::npos)
        fuzz::fail("line " + std::to_string(r) + " does not hold " + e.name, lst);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool res_words = mode & 1;
  bool includes = mode & 2;
  bool screen = mode & 8;
  int maxcol = (mode & 4) ? 31 + ((mode >> 4) & 7) * 16 : 78;

  fuzz::FuzzMachine m({{"T.C", source}, {"A.H", a_h}, {"B.H", b_h}});
  std::vector<std::string> args{"T.C", "-c"};
  if (res_words) args.push_back("-r");
  if (includes) args.push_back("-i");
  if (mode & 4) args.insert(args.end(), {"-w", std::to_string(maxcol)});
  if (screen) args.push_back("-s");
  args.insert(args.end(), {"-o", "out.lst"});

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " with -c", m.console);

  std::string lst = m.read("out.lst");
  fuzz::Listing listing;
  fuzz::ListingLayout layout{fuzz::fixed_pdate, maxcol, false};
  std::string error = fuzz::parse_listing(lst, layout, &listing);
  std::string text = fuzz::text_mode(source);
  std::string joined = spliced(text);
  if (error.empty() && !blank_in_include_name(joined))
    error = fuzz::check_xref(listing);
  if (!error.empty()) fuzz::fail("list file: " + error, lst);
  if (listing.file_starts.size() != 1) fuzz::fail("one source, several top-level files", lst);
  if (!includes && listing.text != text)
    fuzz::fail("the listing is not the source byte for byte", listing.text);
  if (includes && (fuzz::count_text(listing.text, a_h) > 1 ||
                   fuzz::count_text(listing.text, "int b_h;\n") > 1))
    fuzz::fail("a header listed twice", listing.text);
  check_references(listing, joined, res_words, lst);
  return 0;
}
