// Input files read in text mode: a carriage return directly followed by a
// line feed is one line end, a lone carriage return stays itself, and a
// Ctrl-Z byte ends the file.  A read error ends the file too, and is kept
// for the caller to report.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine.h"

namespace branok {

// The names in the directories that the letter-case lookup has read, each
// directory read once in a run.
class DirectoryNames {
 public:
  // The entry of dir ("" the working directory) whose name matches name
  // regardless of letter case, the smallest in byte order; "" when there is
  // none or the directory cannot be read.
  std::string match(Machine& m, const std::string& dir, const std::string& name);
  // The directories may have changed: the lister made a file.
  void forget() { dirs_.clear(); }

 private:
  struct Listing {
    bool read = false;
    std::vector<std::string> names;  // by their names regardless of case, then in byte order
  };
  std::unordered_map<std::string, Listing> dirs_;
};

// The bytes of a file read at a time.  The fuzz build sets a small, odd
// size, so that short inputs cross its end at every place.
#ifdef BRANOK_READ_AHEAD
constexpr size_t read_ahead = BRANOK_READ_AHEAD;
#else
constexpr size_t read_ahead = 16384;
#endif
static_assert(read_ahead >= 2, "a carriage return and the byte after it");
constexpr size_t ahead_slack = 32;

class TextFile {
 public:
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens path for reading; a directory or a missing file gives null.  When
  // the exact path does not exist, each component is matched regardless of
  // letter case; found_path then holds the path as it is on disk.
  // The directories read on the way are kept in names, when it is given.
  static std::unique_ptr<TextFile> open(Machine& m, const std::string& path,
                                        std::string* found_path, DirectoryNames* names = nullptr);

  // The next byte, 0 to 255, or -1 at the end of the file.
  int get() {
    if (pos_ < len_ && buf_[pos_] != '\r' && buf_[pos_] != 26) return buf_[pos_++];
    return get_slow();
  }

  const FileId& id() const { return id_; }

  // The file ended in a read error, not at its end.
  bool read_failed() const { return read_failed_; }

  // The bytes read ahead and not yet taken, from ahead() to ahead_end(),
  // for a reader that takes them in runs: it moves on with take_to(), and
  // only up to a carriage return or a Ctrl-Z, which get() must see. It may
  // copy up to ahead_slack bytes past ahead_end() with them, bytes that
  // mean nothing.
  const unsigned char* ahead() const { return buf_ + pos_; }
  const unsigned char* ahead_end() const { return buf_ + len_; }
  void take_to(const unsigned char* p) { pos_ = static_cast<size_t>(p - buf_); }
  // The byte offset in the file of ahead(): bytes taken so far, a carriage
  // return before a line feed counted.
  long long offset() const { return base_ + static_cast<long long>(pos_); }

  int held = -1;        // the character read after a slash that opened no comment
  bool listed = true;   // bytes read are listed (source files, not queue files)

 private:
  TextFile(Machine& m, int fd, const FileId& id) : m_(m), fd_(fd), id_(id) {
    for (size_t i = 0; i < ahead_slack; ++i) buf_[read_ahead + i] = 0;
  }
  int get_slow();
  bool fill();

  Machine& m_;
  int fd_;
  FileId id_;
  bool ended_ = false;
  bool read_failed_ = false;
  size_t pos_ = 0, len_ = 0;
  long long base_ = 0;  // the offset of buf_[0]
  unsigned char buf_[read_ahead + ahead_slack];
};

// Splits a path into drive ("X:"), directory (through the last slash or
// backslash), file name and extension (the last dot of the last component on).
void split_path(const std::string& path, std::string* drive, std::string* dir,
                std::string* fname, std::string* ext);

// Composes the path that is opened: the drive is dropped, backslashes become
// slashes, the directory gets a slash unless it ends in one, and an extension
// without its dot gets one.
std::string compose_path(const std::string& drive, const std::string& dir,
                         const std::string& fname, const std::string& ext);

// The path of an existing file or directory whose components match those of
// path regardless of letter case (an exact spelling wins, then the smallest
// in byte order); empty when there is none.
std::string find_any_case(Machine& m, const std::string& path, DirectoryNames* names = nullptr);

}  // namespace branok
