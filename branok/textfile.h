// Input files read in text mode: a carriage return directly followed by a
// line feed is one line end, a lone carriage return stays itself, and a
// Ctrl-Z byte ends the file.  A read error ends the file too, and is kept
// for the caller to report.
#pragma once

#include <memory>
#include <string>

#include "machine.h"

namespace branok {

class TextFile {
 public:
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens path for reading; a directory or a missing file gives null.  When
  // the exact path does not exist, each component is matched regardless of
  // letter case; found_path then holds the path as it is on disk.
  static std::unique_ptr<TextFile> open(Machine& m, const std::string& path,
                                        std::string* found_path);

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
  // only up to a carriage return or a Ctrl-Z, which get() must see.
  const unsigned char* ahead() const { return buf_ + pos_; }
  const unsigned char* ahead_end() const { return buf_ + len_; }
  void take_to(const unsigned char* p) { pos_ = static_cast<size_t>(p - buf_); }
  // The byte offset in the file of ahead(): bytes taken so far, a carriage
  // return before a line feed counted.
  long long offset() const { return base_ + static_cast<long long>(pos_); }

  int held = -1;        // the character read after a slash that opened no comment
  bool listed = true;   // bytes read are listed (source files, not queue files)

 private:
  TextFile(Machine& m, int fd, const FileId& id) : m_(m), fd_(fd), id_(id) {}
  int get_slow();
  bool fill();

  Machine& m_;
  int fd_;
  FileId id_;
  bool ended_ = false;
  bool read_failed_ = false;
  size_t pos_ = 0, len_ = 0;
  long long base_ = 0;  // the offset of buf_[0]
  unsigned char buf_[16384];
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
std::string find_any_case(Machine& m, const std::string& path);

}  // namespace branok
