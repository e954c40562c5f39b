// What the substituter's fuzz targets share: runs of the program in-process
// on files held in memory (links and the edit in place included), with
// standard output and error in memory too, and the checks that hold for
// every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ranfel_fuzz {

struct Result {
  int status;
  std::string out;
  std::string err;
  bool c_mode = false;  // a word of the command line was -c
  int calls = 0;        // the file operations the run made
};

// The files the next runs see, by name (regular, mode 0644, one link each);
// no other file exists.
void reset(const std::map<std::string, std::string>& files);

// A file of the host as it stands: its bytes, identity, type and mode bits,
// and its number of names.
struct Tree_file {
  std::string data;
  unsigned long ino = 0;
  unsigned mode = 0;
  int links = 0;
};

void set_mode(const std::string& name, unsigned mode);
// A symbolic link: name leads to target; false when name is taken.
bool add_symlink(const std::string& name, const std::string& target);
// A second name for an existing file; false when name is taken.
bool add_hard_link(const std::string& name, const std::string& existing);
// The n-th file operation of the next run (opening, reading, learning what
// a file is, making, writing, flushing, renaming, linking or removing a
// file; counted from 1) fails; 0 for none.
void fail_call(int n);
// Every file by name, and every symbolic link with the name it leads to.
std::map<std::string, Tree_file> tree();
std::map<std::string, std::string> symlinks();

// Runs ranfel in-process on the words after the program name.  Every
// handle the run opened must be closed when it ends.
Result run(const std::vector<std::string>& words);

// The messages a run may end with on the standard error stream.
bool known_error(const std::string& err);

// Every run ends with 0 and nothing on the error stream, or with 1 and one
// known message; anything else aborts with the context.
void check_result(const Result& r, const char* what);

[[noreturn]] void broken(const char* what, const std::string& detail);

// A run that copies the source: its output is the source, or its start when
// the run stopped with a known message.
void check_copy(const Result& r, const std::string& source, const char* what);

// An extraction report: every line of it is empty, a group header or a name
// that stands in the source (a string literal may span lines, so its lines
// are looked for whole).
void check_report(const Result& r, const std::string& source);

std::string bytes(const uint8_t* data, size_t size);

}  // namespace ranfel_fuzz
