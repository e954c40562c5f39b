// The listing as a static web site: what a run hands the site writer (the
// listed files with their lines, the names, and every occurrence of a name
// in the order of the listing), and the writer, which makes the pages in a
// directory through the machine.
// The model depends on nothing else of the lister, so that any reader of
// the sources can fill it; the writer takes any model, however odd (a
// reference to a file or a name that is not there leads nowhere).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

namespace branok {

// What an occurrence of a name is, read from the tokens around it.
enum class SiteRole : unsigned char { use, def, decl, macro, call, member, tag, include, keyword };

// The word a role is shown by ("def", "call", ...).
const char* site_role_word(SiteRole role);

// One occurrence of a name: a compact record, many of them in a large run.
struct SiteRef {
  int file = 0;       // index into SiteModel::files
  int line = 1;       // the physical line within that file, from 1
  int column = 1;     // the byte column of the name's first byte, from 1
  int name = 0;       // index into SiteModel::names
  int scope = -1;     // index into SiteModel::names of the function whose body
                      // holds the occurrence; -1 outside every function body
  int included = -1;  // an include name: index of the included file when listed
  SiteRole role = SiteRole::use;
};

// A listed file: its path and its physical lines (without their line ends),
// held end to end in one text.
struct SiteFile {
  std::string path;  // as the page headings show it
  std::string text;
  std::vector<size_t> line_starts{0};  // where each line begins, and where the last ends

  SiteFile() = default;
  explicit SiteFile(std::string p) : path(std::move(p)) {}
  SiteFile(std::string p, const std::vector<std::string>& lines) : path(std::move(p)) {
    for (const std::string& l : lines) add_line(l);
  }

  void add_line(std::string_view line) {
    text.append(line.data(), line.size());
    line_starts.push_back(text.size());
  }
  size_t line_count() const { return line_starts.size() - 1; }
  // Line n, from 1 to line_count().
  std::string_view line(size_t n) const {
    return std::string_view(text).substr(line_starts[n - 1], line_starts[n] - line_starts[n - 1]);
  }
};

struct SiteModel {
  std::string date;     // the run's date, as its headings show it
  long long lines = 0;  // the listing's numbered lines
  // Where the run started: the page of a file whose path lies under it
  // mirrors the path from there ("" or "/" mirrors every path whole).
  std::string start_dir;
  std::vector<SiteFile> files;     // in listing order
  std::vector<std::string> names;  // whole (an include name as written), in table order
  // Every occurrence, in the order of the listing (each file's by line and
  // column; the writer puts references that come otherwise in that order).
  std::vector<SiteRef> refs;
};

// No page or script the writer makes is larger than this.
constexpr size_t site_page_limit = 4u << 20;

// The file in the site's directory that names every page the site is made
// of, so that a later run removes the pages it no longer makes (and
// nothing else).
constexpr const char* site_manifest = "branok-pages.txt";

// Writes the site into dir (made when missing): the pages of an earlier
// run there are replaced, and those this run does not make are removed.
// False when a directory or a page cannot be made or written; *failed then
// holds its path.
bool write_site(Machine& m, const SiteModel& model, const std::string& dir, std::string* failed);

// Starts a thread of the site writer's, with a stack of stack bytes, that
// takes no signal: they all go to the main thread, whose handlers rely on
// what it holds blocked. False when no thread could be made.
bool start_site_thread(pthread_t* thread, void* (*run)(void*), void* arg, size_t stack);

}  // namespace branok
