// What a run with -c hands the consumers of its references (the export of
// -x, and any other writer that registers a RefSink): the files in the
// order they are listed, the text of each of their physical lines, and
// every occurrence of a recorded name with its place, role and scope.
// Nothing of this is made while no sink is registered.
#pragma once

#include <string>
#include <string_view>

namespace branok {

// What an occurrence of a name is, read from the tokens around it.
enum class Role : unsigned char { macro, include, member, tag, def, decl, call, keyword, use };

// The word of the export for a role.
const char* role_name(Role role);

// A file as it is listed: index counts from 0 in the order the files are
// listed; a file listed twice (named twice on the command line) has two.
struct ListedFile {
  int index = 0;
  std::string heading_path;  // the path as the page headings show it
  std::string path;          // as opened, relative where found through a relative name
  int parent = -1;           // the file whose include directive listed it; -1 at top level
  int include_line = 0;      // the line of that directive in the parent
};

// One occurrence of a recorded name.
struct Occurrence {
  int file = 0;    // ListedFile::index
  int line = 0;    // the physical line in that file, from 1
  int column = 0;  // the byte column of the name's first byte in that line, from 1
  int linum = 0;   // the run-wide number of the listing line it is on
  std::string_view name;   // whole; an include name as written between its delimiters
  Role role = Role::use;
  std::string_view scope;  // the function whose body holds it; empty outside every body
  int included = -1;       // for an include: the ListedFile it names, when listed; else -1
  int table_name = -1;     // the name's place among the table's names in the order they came; -1 unknown
};

// The interface a consumer implements. The calls come in the order of the
// listing: file_listed before anything of that file; line_read for each
// physical line once the line is complete (a last line without a line end
// included); occurrence after the line_read of its line, in the order of
// line and column within a file, together with that line's text; file_ended
// after everything of the file. While a nested file is listed, the calls
// are of that file: an include's occurrence comes before the file it names.
// run_ended comes once, after the last file, also when the run ends early.
class RefSink {
 public:
  virtual ~RefSink() = default;
  virtual void file_listed(const ListedFile& file) = 0;
  virtual void line_read(int file, int line, std::string_view text) = 0;
  virtual void occurrence(const Occurrence& occ, std::string_view line_text) = 0;
  virtual void file_ended(int file) { (void)file; }
  virtual void run_ended() {}
};

}  // namespace branok
