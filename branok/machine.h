// The lister's view of the machine: console, screen, printer, keyboard,
// clock, date, working directory, the files it reads and writes, and the heap.
// PosixMachine is the real one; tests derive from it and replace what they
// need (a printer that is never ready, a full disk, a heap that runs out),
// or put a machine held all in memory in its place.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace branok {

// The date as the run stamps it: day and month from 1, the full year,
// and the day of the week with 0 for Sunday.
struct DosDate {
  unsigned day = 1;
  unsigned month = 1;
  unsigned year = 1980;
  unsigned dayofweek = 2;
};

// Which file on disk an open input file is: two opens of one file, under
// whatever names, give equal identities.
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

// Printer status bits.
enum : int {
  prn_timeout = 1,
  prn_io_error = 8,
  prn_selected = 16,
  prn_out_of_paper = 32,
  prn_not_busy = 128,
};

// The screen: 25 rows of 80 columns, rows and columns counted from 0.
constexpr int screen_last_row = 24;

// The printer of a POSIX host: the first parallel port.
constexpr const char* printer_device = "/dev/lp0";

struct Machine {
  virtual ~Machine() = default;

  // Standard output: console messages, shown at once on a terminal.
  virtual void console_write(const char* text, size_t len) = 0;
  virtual void console_flush() = 0;

  // Standard output for the screen destination and the progress display:
  // the same stream as console_write, in order with it, but the text may
  // wait before it is shown (a little while on a terminal, until the buffer
  // is full elsewhere). A message, a key read, a sleep, a read of an input
  // file that may wait for its bytes (one that is no regular file, or a
  // regular file when the text has waited the pace of a terminal: a slow
  // disk) and the end of the run show everything written before them.
  virtual void console_write_paced(const char* text, size_t len) { console_write(text, len); }

  // One byte of the progress display, as console_write_paced writes it:
  // straight into room that the machine lends while such a byte asks
  // nothing more of it (no terminal to pace), else through that call.
  void console_mark(char c) {
    if (lent_next_ < lent_end_) *lent_next_++ = c;
    else console_write_paced(&c, 1);
  }

  // Screen control; rows and columns count from 0. Both take effect after
  // all console text written before them, and blanking keeps the cursor.
  virtual void set_cursor(int row, int col) = 0;
  virtual void blank_rows(int first_row, int last_row) = 0;

  // The printer: its status in the prn_ bits, and one byte sent unchanged.
  virtual int printer_status() = 0;
  virtual void printer_output(unsigned char byte) = 0;

  // The keyboard: one key with echo, or -1 when input has ended.
  virtual int read_key() = 0;
  virtual void discard_input() = 0;

  // Milliseconds since the program started, and a wait.
  virtual long clock_ms() = 0;
  virtual void sleep_ms(long ms) = 0;

  virtual DosDate today() = 0;
  virtual std::string working_directory() = 0;

  // Input files (sources and queue files), by a path relative to the working
  // directory or absolute. input_open gives a descriptor and the file's
  // identity, or -1; *missing then tells whether nothing has that path (a
  // directory is no input file, and is not missing either). input_read gives
  // the count of bytes read, 0 at the end of the file, -1 on an error.
  virtual int input_open(const std::string& path, FileId* id, bool* missing) = 0;
  virtual long input_read(int fd, unsigned char* buf, size_t len) = 0;
  virtual void input_close(int fd) = 0;

  // Which file a path names, links followed; false when nothing has the path.
  virtual bool path_identity(const std::string& path, FileId* id) = 0;

  // Whether a file or directory has this path, and the names in a directory
  // ("" is the working directory) without "." and ".."; false when the
  // directory cannot be read.
  virtual bool path_exists(const std::string& path) = 0;
  virtual bool directory_entries(const std::string& dir, std::vector<std::string>* names) = 0;

  // The list file: created empty, or emptied, for writing; a descriptor or
  // -1. Writes and closes give false when they fail.
  virtual int file_create(const std::string& path) = 0;
  virtual bool file_write(int fd, const char* data, size_t len) = 0;
  virtual bool file_close(int fd) = 0;

  // A directory for output files (the pages of a web listing): made when
  // nothing has the path yet; true when a directory has it afterwards.
  virtual bool make_directory(const std::string& path) = 0;

  // A page of an earlier web listing that the listing no longer has: the
  // file (never a directory) removed, and a directory removed when it is
  // empty; false when nothing was removed.
  virtual bool remove_file(const std::string& path) {
    (void)path;
    return false;
  }
  virtual bool remove_empty_directory(const std::string& path) {
    (void)path;
    return false;
  }

  // A page of a web listing written again: a regular file at path that no
  // other name shares is opened to be written over from its start, not
  // emptied first (creating and filling a file anew costs the system far
  // more than writing over one); anything else there is removed and the
  // file created anew. A descriptor or -1. file_close_cut closes such a
  // file cut at size bytes, the end of what was written.
  virtual int file_rewrite(const std::string& path) {
    remove_file(path);
    return file_create(path);
  }
  virtual bool file_close_cut(int fd, size_t size) {
    (void)size;
    return file_close(fd);
  }
  // Whether files may be made, written, cut and closed (file_rewrite,
  // file_write, file_close_cut, file_close, make_directory, path_identity)
  // on several threads at once, each thread on files of its own.
  virtual bool files_alongside() { return false; }

  // The log: a stream created empty, or emptied, for writing, or null; its
  // records are written straight to the stream, which log_close closes,
  // false when what the stream still held could not be written.
  virtual std::FILE* log_create(const std::string& path) = 0;
  virtual bool log_close(std::FILE* log) = 0;

  // Whether the next table block may be allocated.
  virtual bool may_allocate() { return true; }

  // The rows and columns of the terminal that standard output is; false
  // when it is none.
  virtual bool terminal_size(int* rows, int* cols) {
    (void)rows;
    (void)cols;
    return false;
  }

  // From now on console text goes to the standard error stream, because
  // standard output carries a product (the reference export).
  virtual void console_to_error() {}

  // Standard output as a file to write with file_write and close with
  // file_close (the close leaves standard output itself open); -1 on failure.
  virtual int standard_output_open() { return -1; }

 protected:
  // The room lent to console_mark, from lent_next_ to lent_end_; none while
  // both are null.
  char* lent_next_ = nullptr;
  char* lent_end_ = nullptr;
};

// Writes all of data to fd, going on after interrupted and partial writes;
// false when a write fails.
bool write_all(int fd, const char* data, size_t len);

// The real working directory, "" when it cannot be had.
std::string current_directory();

// The real machine's signal dispositions, set once at program start. The
// console is no product of the lister: a console pipe whose reader has gone
// does not stop the run (the console's writes are not checked). An
// interrupt, a termination, a hang-up or a quit puts the terminal back as
// the keyboard found it, and then ends the program by that signal.
void install_signal_handlers();

// Room kept back from the start of the program for the end of a run whose
// memory runs out. When an allocation fails, the room goes back to the heap
// before the failure is reported (as std::bad_alloc, or as the null of a
// nothrow allocation), so that reporting it and the exit that follows find
// the little memory they need (the exception itself) however little was
// left. False when even that room cannot be had: nothing can run then.
bool keep_memory_reserve();

// The real machine of a POSIX host.
class PosixMachine : public Machine {
 public:
  PosixMachine();
  ~PosixMachine() override;
  void console_write(const char* text, size_t len) override;
  void console_flush() override;
  void console_write_paced(const char* text, size_t len) override;
  void set_cursor(int row, int col) override;
  void blank_rows(int first_row, int last_row) override;
  int printer_status() override;
  void printer_output(unsigned char byte) override;
  int read_key() override;
  void discard_input() override;
  long clock_ms() override;
  void sleep_ms(long ms) override;
  DosDate today() override;
  std::string working_directory() override;
  int input_open(const std::string& path, FileId* id, bool* missing) override;
  long input_read(int fd, unsigned char* buf, size_t len) override;
  void input_close(int fd) override;
  bool path_identity(const std::string& path, FileId* id) override;
  bool path_exists(const std::string& path) override;
  bool directory_entries(const std::string& dir, std::vector<std::string>* names) override;
  int file_create(const std::string& path) override;
  bool file_write(int fd, const char* data, size_t len) override;
  bool file_close(int fd) override;
  bool make_directory(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool remove_empty_directory(const std::string& path) override;
  int file_rewrite(const std::string& path) override;
  bool file_close_cut(int fd, size_t size) override;
  bool files_alongside() override { return true; }
  std::FILE* log_create(const std::string& path) override;
  bool log_close(std::FILE* log) override;
  bool terminal_size(int* rows, int* cols) override;
  void console_to_error() override;
  int standard_output_open() override;

 protected:
  bool open_printer();

  void console_buffer(const char* text, size_t len);
  // The bytes console_mark put into the lent room join the buffer's, and
  // the room is taken back; lend() lends what is free of it again.
  void take_back_room() {
    if (lent_next_) out_len_ = static_cast<size_t>(lent_next_ - out_);
    lent_next_ = lent_end_ = nullptr;
  }
  void lend();
  void show_before_read(bool regular);

  bool stdout_is_terminal_;
  int console_fd_ = 1;
  char out_[1 << 16];  // console text not yet written
  size_t out_len_ = 0;
  long start_ms_;
  long shown_ms_ = 0;  // when console text was last written out
  int printer_fd_ = -1;
  std::bitset<1024> regular_inputs_;  // the open inputs that are regular files, by descriptor
};

}  // namespace branok
