// The listing as a static web site: what a run hands the site writer (the
// listed files with their lines, the names with their references), and the
// writer, which makes the pages in a directory through the machine.
// The model depends on nothing else of the lister, so that any reader of
// the sources can fill it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "machine.h"

namespace branok {

// What an occurrence of a name is, read from the tokens around it.
enum class SiteRole { use, def, decl, macro, call, member, tag, include, keyword };

// The word a role is shown by ("def", "call", ...).
const char* site_role_word(SiteRole role);

struct SiteRef {
  int file = 0;     // index into SiteModel::files
  int line = 1;     // the physical line within that file, from 1
  int column = 1;   // the byte column of the name's first byte, from 1
  SiteRole role = SiteRole::use;
  int scope = -1;     // index into SiteModel::names of the function whose body
                      // holds the occurrence; -1 outside every function body
  int included = -1;  // an include name: index of the included file when listed
};

struct SiteName {
  std::string name;           // whole; an include name as written
  std::vector<SiteRef> refs;  // in the order of the listing
};

struct SiteFile {
  std::string path;                // as the page headings show it
  std::vector<std::string> lines;  // each physical line without its line end
};

struct SiteModel {
  std::string date;     // the run's date, as its headings show it
  long long lines = 0;  // the listing's numbered lines
  // Where the run started: the page of a file whose path lies under it
  // mirrors the path from there ("" or "/" mirrors every path whole).
  std::string start_dir;
  std::vector<SiteFile> files;  // in listing order
  std::vector<SiteName> names;  // in table order
};

// No page or script the writer makes is larger than this.
constexpr size_t site_page_limit = 4u << 20;

// Writes the site into dir (made when missing, pages of an earlier run
// replaced). False when a directory or a page cannot be made or written;
// *failed then holds its path.
bool write_site(Machine& m, const SiteModel& model, const std::string& dir, std::string* failed);

}  // namespace branok
