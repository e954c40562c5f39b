// Reads a list file back: the listed bytes without the line prefixes, page
// headings and wrap continuations, where each top-level file begins, and the
// cross-reference table with the closing summary.  Any deviation from the
// layout the lister writes is an error.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct XrefEntry {
  std::string name;  // as printed: at most 19 characters
  std::vector<int> refs;
};

struct Listing {
  std::string text;                 // listed bytes and line ends
  std::vector<size_t> file_starts;  // offset in text where each top-level file begins
  std::vector<int> edtnums;         // the file line number of every numbered row
  int last_linum = 0;               // the last line number handed out
  std::vector<XrefEntry> xref;
  int unique = -1;  // the summary's unique-symbol count
};

struct ListingLayout {
  std::string pdate;
  int maxcol = 78;
  bool listing_only = false;  // -l: no table, the summary follows the listing
};

// Returns "" when the list file is well formed, else what is wrong and where.
std::string parse_listing(const std::string& lst, const ListingLayout& layout, Listing* out);

// Checks the table: names in report order, references within the run's
// lines and in order, at least one each, and the count in the summary.
std::string check_xref(const Listing& listing);

}  // namespace fuzz
