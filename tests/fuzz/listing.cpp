// The list-file reader of the fuzz targets.
#include "listing.h"

#include "fuzz_support.h"

#include <cstring>

namespace fuzz {

namespace {

const char* const heading_start = "BRANOK ...   ";
const char* const b22 = "                      ";
const std::string table_heading = std::string(heading_start) + "  ";
const std::string page_end_own = std::string("\n\f") + heading_start;
const std::string page_end_table = "\n\f" + table_heading;
const std::string next_table_page = "\f" + table_heading;
const std::string last_table_page = "\n\f\n\n\f" + table_heading;
const std::string continuation = "\n" + std::string(11, ' ');

// n right-aligned in a field of width (or wider), as %*d writes it; a
// minus sign left-aligns it as %-*d does.
void put_number(std::string* out, int n, int width, bool left) {
  char digits[16];
  int len = 0;
  unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do digits[len++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
  if (n < 0) digits[len++] = '-';
  int pad = width > len ? width - len : 0;
  if (!left) out->append(static_cast<size_t>(pad), ' ');
  while (len > 0) *out += digits[--len];
  if (left) out->append(static_cast<size_t>(pad), ' ');
}

struct Reader {
  const std::string& s;
  size_t pos = 0;
  std::string error;
  int paglin = 0;  // lines on the page so far, counted as the lister counts them

  bool at(const std::string& what) const { return text_at(s, pos, what); }
  bool take(const std::string& what) {
    if (!at(what)) return false;
    pos += what.size();
    return true;
  }
  bool expect(const std::string& what, const char* where) {
    if (take(what)) return true;
    if (error.empty())
      error = std::string("expected ") + where + " at offset " + std::to_string(pos) + ": \"" +
              s.substr(pos, 40) + "\"";
    return false;
  }
  bool fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(pos);
    return false;
  }
};

// A heading line: the start, the names, the date and the page number, its
// line end and the empty line under it.
bool heading(Reader& r, const std::string& start, const ListingLayout& layout, int page) {
  if (!r.expect(start, "a page heading")) return false;
  std::string tail = "    " + layout.pdate + "  Page " + std::to_string(page) + "\n";
  size_t end = find_text(r.s, tail, r.pos);
  if (end == std::string::npos)
    return r.fail("no end of the heading of page " + std::to_string(page));
  r.pos = end + tail.size();
  if (!r.expect("\n", "the empty line under the heading")) return false;
  r.paglin = 4;
  return true;
}

// The decimal number at p after blanks, with an optional sign, as strtol
// reads it (written out: strtol is intercepted and slow); false when there
// is none.
bool number_at(const std::string& s, size_t p, int* n) {
  while (p < s.size() && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
  bool negative = p < s.size() && s[p] == '-';
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
  long long v = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
    if (v < 100000000000LL) v = v * 10 + (s[p] - '0');
  *n = static_cast<int>(negative ? -v : v);
  return true;
}

bool line_prefix(Reader& r, int linum, Listing* out) {
  size_t start = r.pos;
  size_t colon = find_text(r.s, ": ", start);
  if (colon == std::string::npos || colon - start > 24) return r.fail("no line prefix");
  int edt = 0;
  size_t edt_at = r.s.find_first_of(' ', start);
  if (edt_at == std::string::npos || !number_at(r.s, edt_at, &edt))
    return r.fail("bad line prefix");
  std::string expected;
  put_number(&expected, linum, 4, true);
  expected += ' ';
  put_number(&expected, edt, 4, false);
  expected += ": ";
  if (!r.take(expected)) return r.fail("line prefix is not that of line " + std::to_string(linum));
  out->edtnums.push_back(edt);
  return true;
}

// The listed bytes of one numbered row and its wrap continuations, up to the
// line end that ends it (consumed).
bool row_content(Reader& r, const ListingLayout& layout, Listing* out) {
  int count = 0;
  const int per_row = layout.maxcol - 10;
  for (;;) {
    if (r.pos >= r.s.size()) return r.fail("list file ends inside a row");
    char c = r.s[r.pos];
    if (c == '\n') {
      ++r.pos;
      return true;
    }
    out->text += c;
    ++r.pos;
    if (++count == per_row) {
      if (!r.expect(continuation, "a wrap continuation")) return false;
      count = 0;
      ++r.paglin;
    }
  }
}

// A heading of a listing page: a file's name (never empty, never led by a
// blank) where the table's pages have none.
bool at_file_heading(const Reader& r, size_t skip) {
  size_t p = r.pos + skip;
  return text_at(r.s, p, heading_start) &&
         p + std::strlen(heading_start) < r.s.size() && r.s[p + std::strlen(heading_start)] != ' ';
}

// After a line end that new_line wrote: a page ends exactly when it holds
// 60 counted lines, and then a heading follows.
bool page_break(Reader& r, const std::string& heading_line, const ListingLayout& layout,
                int* page) {
  bool due = ++r.paglin >= 60;
  bool own = heading_line.size() == std::strlen(heading_start);
  bool comes = r.at(own ? page_end_own : page_end_table) && (!own || at_file_heading(r, 2));
  if (due != comes)
    return r.fail(due ? "no page break after 60 lines"
                      : "page break after " + std::to_string(r.paglin) + " lines");
  if (!due) return true;
  r.pos += 2;
  return heading(r, heading_line, layout, ++*page);
}

bool listing_part(Reader& r, const ListingLayout& layout, Listing* out, int* page) {
  const std::string own_heading = heading_start;
  if (!heading(r, own_heading, layout, *page)) return false;
  out->file_starts.push_back(0);
  int linum = 0;
  for (;;) {
    if (!line_prefix(r, ++linum, out) || !row_content(r, layout, out)) return false;
    out->last_linum = linum;
    if (layout.listing_only && r.at("Allowable Symbols: 5000\n")) {
      // -l: the closing line end started one more row, and the summary's
      // first line end ended it.
      --r.pos;
      if (out->text.empty() || out->text.back() != '\n') return r.fail("no closing line end");
      out->text.pop_back();
      return true;
    }
    if (at_file_heading(r, 1) && r.at("\f")) {  // the next top-level file
      r.pos += 1;
      if (!heading(r, own_heading, layout, ++*page)) return false;
      out->file_starts.push_back(out->text.size());
    } else if (r.at(next_table_page)) {
      r.pos += 1;
      return true;
    } else {
      out->text += '\n';
      if (!page_break(r, own_heading, layout, page)) return false;
    }
  }
}

bool references(Reader& r, std::vector<int>* refs) {
  while (r.pos < r.s.size() && r.s[r.pos] != '\n') {
    int n = 0;
    if (!number_at(r.s, r.pos, &n)) return r.fail("bad reference");
    std::string expected;
    put_number(&expected, n, 4, false);
    expected += ' ';
    if (!r.take(expected)) return r.fail("reference not in its field");
    refs->push_back(n);
  }
  return r.expect("\n", "the end of a table line");
}

bool table_part(Reader& r, const ListingLayout& layout, Listing* out, int* page) {
  if (!heading(r, table_heading, layout, ++*page)) return false;
  // A name of the table may hold any byte but a blank, line ends and form
  // feeds too, so only a whole heading or the summary ends the entries.
  for (;;) {
    if (r.at(last_table_page) || r.at("\n\f\n\nAllowable Symbols: ")) {
      r.pos += 3;
      return page_break(r, table_heading, layout, page);
    }
    if (r.take(b22)) {
      if (out->xref.empty()) return r.fail("a continuation line before any entry");
      if (!references(r, &out->xref.back().refs)) return false;
    } else {
      if (r.pos + 22 > r.s.size()) return r.fail("list file ends inside the table");
      if (!text_at(r.s, r.pos + 20, ": ")) return r.fail("bad name field");
      out->xref.emplace_back();
      XrefEntry& entry = out->xref.back();
      entry.name.assign(r.s, r.pos, 20);
      r.pos += 22;
      while (!entry.name.empty() && entry.name.back() == ' ') entry.name.pop_back();
      if (!references(r, &entry.refs)) return false;
    }
    if (!page_break(r, table_heading, layout, page)) return false;
  }
}

bool summary(Reader& r, Listing* out) {
  if (!r.expect("\nAllowable Symbols: 5000\nUnique    Symbols: ", "the summary")) return false;
  int n = -1;
  if (!number_at(r.s, r.pos, &n) || n < 0) return r.fail("bad unique count");
  if (!r.expect(std::to_string(n) + "\n", "the unique count")) return false;
  if (r.pos != r.s.size()) return r.fail("bytes after the summary");
  out->unique = n;
  return true;
}

int chain_of(unsigned char c) {
  if (c == '_') return 0;
  if (c >= 'A' && c <= 'Z') return 2 * (c - 'A') + 1;
  if (c >= 'a' && c <= 'z') return 2 * (c - 'a') + 2;
  return 53;
}

}  // namespace

std::string parse_listing(const std::string& lst, const ListingLayout& layout, Listing* out) {
  Reader r{lst, 0, "", 0};
  out->text.reserve(lst.size());
  int page = 0;  // no file listed: the table's heading comes first
  if (!r.at(std::string(heading_start) + "  ")) {
    page = 1;
    if (!listing_part(r, layout, out, &page)) return r.error;
  }
  if (!layout.listing_only && !table_part(r, layout, out, &page)) return r.error;
  if (!summary(r, out)) return r.error;
  return "";
}

std::string check_xref(const Listing& listing) {
  const XrefEntry* prev = nullptr;
  for (const XrefEntry& e : listing.xref) {
    if (e.refs.empty()) return "entry " + e.name + " without references";
    for (size_t i = 0; i < e.refs.size(); ++i) {
      if (e.refs[i] < 1 || e.refs[i] > listing.last_linum)
        return "entry " + e.name + " refers to line " + std::to_string(e.refs[i]);
      if (i > 0 && e.refs[i] < e.refs[i - 1])
        return "entry " + e.name + " has references out of order";
    }
    if (prev) {
      int a = chain_of(static_cast<unsigned char>(prev->name[0]));
      int b = chain_of(static_cast<unsigned char>(e.name[0]));
      if (a > b || (a == b && std::strncmp(prev->name.c_str(), e.name.c_str(), 19) > 0))
        return "entries " + prev->name + " and " + e.name + " out of order";
    }
    prev = &e;
  }
  if (listing.unique != static_cast<int>(listing.xref.size()))
    return "summary counts " + std::to_string(listing.unique) + " symbols, the table has " +
           std::to_string(listing.xref.size());
  return "";
}

}  // namespace fuzz
