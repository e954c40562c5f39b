// A machine held wholly in memory, for tests and fuzz targets: a tree of
// directories and files with identities, a console with a 25-row screen
// behind it, a printer, a keyboard and a clock that moves only while the
// lister sleeps. No real file is touched.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"

namespace fake {

// A directory or a file of the tree.
struct Node {
  bool is_dir = false;
  std::string data;  // a file's bytes
  // A directory's entries, in the order they were made (which is the order
  // they are listed in).
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> entries;
  unsigned long long inode = 0;
};

// A terminal of 25 rows by 80 columns: a line end (or form feed) goes to
// column 0 of the next row and scrolls at the bottom, a character past
// column 79 wraps.
struct Screen {
  static constexpr int rows = 25, cols = 80;
  int row = 0, col = 0;
  int scrolls = 0;

  void put(char c);
  void down();
  void blank(int r) { cells_.replace(at(r, 0), cols, cols, ' '); }
  // A row as the eye reads it, without trailing blanks.
  std::string line(int r) const;
  bool row_starts_with(int r, const char* text) const;

 private:
  // Row after row, the top row at top_: a scroll moves top_ on.
  size_t at(int r, int c) const {
    return static_cast<size_t>((r + top_) % rows) * cols + static_cast<size_t>(c);
  }
  std::string cells_ = std::string(rows * cols, ' ');
  int top_ = 0;
};

class FakeMachine : public branok::Machine {
 public:
  explicit FakeMachine(const std::string& working_directory = "/home/user");
  ~FakeMachine() override;

  // The tree. Paths are absolute or relative to the working directory cwd
  // (set_cwd makes it); parents are made as needed. A link is a second name
  // for an existing file.
  std::string cwd;
  void set_cwd(const std::string& path);
  Node* add_dir(const std::string& path);
  Node* add_file(const std::string& path, const std::string& data);
  bool add_link(const std::string& path, const std::string& existing);
  Node* find(const std::string& path);      // null when nothing has the path
  std::string read(const std::string& path);  // a file's bytes, "" when there is none
  int open_descriptors() const { return static_cast<int>(open_.size()); }

  // Faults of the output file at fault_path: its fault_write-th write
  // (counting from 1) fails, and with fault_close its close. Making the
  // directory fault_directory fails. The fail_allocation-th table
  // allocation fails.
  std::string fault_path;
  std::string fault_directory;
  int fault_write = 0;
  bool fault_close = false;
  int fail_allocation = 0;
  int allocations = 0;
  int output_writes = 0;  // writes to fault_path so far

  // How often each directory's names were read, by the path asked for.
  std::map<std::string, int> directory_reads;

  // The console: everything written to standard output; with terminal set
  // the screen shows it, cursor moves and blanking included.
  std::string console;
  bool terminal = false;
  Screen screen;

  // The printer: its status, and what it got.
  int printer_state = branok::prn_selected | branok::prn_not_busy;
  std::string printed;

  // The keyboard: keys typed before a prompt (discarding input drops them),
  // then keys pressed at prompts; after them input has ended. A key read is
  // echoed to the console.
  std::string typed_ahead, keys;

  long now = 0;  // milliseconds; moved on by sleeping only
  branok::DosDate date{2, 1, 1980, 3};

  void console_write(const char* text, size_t len) override;
  void console_flush() override {}
  void set_cursor(int row, int col) override;
  void blank_rows(int first_row, int last_row) override;
  int printer_status() override { return printer_state; }
  void printer_output(unsigned char byte) override { printed += static_cast<char>(byte); }
  int read_key() override;
  void discard_input() override { typed_ahead.clear(); }
  long clock_ms() override { return now; }
  void sleep_ms(long ms) override { now += ms > 0 ? ms : 0; }
  branok::DosDate today() override { return date; }
  std::string working_directory() override { return cwd; }
  int input_open(const std::string& path, branok::FileId* id, bool* missing) override;
  long input_read(int fd, unsigned char* buf, size_t len) override;
  void input_close(int fd) override { open_.erase(fd); }
  bool path_identity(const std::string& path, branok::FileId* id) override;
  bool path_exists(const std::string& path) override { return find(path) != nullptr; }
  bool directory_entries(const std::string& dir, std::vector<std::string>* names) override;
  int file_create(const std::string& path) override;
  bool file_write(int fd, const char* data, size_t len) override;
  bool file_close(int fd) override;
  bool make_directory(const std::string& path) override;
  bool remove_file(const std::string& path) override;
  bool remove_empty_directory(const std::string& path) override;
  std::FILE* log_create(const std::string& path) override;
  bool log_close(std::FILE* log) override;
  bool may_allocate() override { return ++allocations != fail_allocation; }
  // Standard output as a file: the file "<stdout>" of the working directory.
  int standard_output_open() override { return file_create("<stdout>"); }

 private:
  struct Open {
    std::shared_ptr<Node> node;
    size_t pos = 0;
    bool faulty = false;  // the output file at fault_path
  };
  // Where a path leads: its node (null when nothing has the path), the
  // directory that holds it and its last name.
  struct Place {
    std::shared_ptr<Node> node;
    Node* parent = nullptr;
    std::string name;
    bool reachable = false;  // the directory that would hold it exists
    bool wants_dir = false;  // the path ends in a slash
  };
  Place locate(const std::string& path);
  std::shared_ptr<Node> make_node(bool is_dir);

  // A log stream writes into memory; its bytes go to its file when it closes.
  struct Log {
    int fd = -1;
    char* bytes = nullptr;
    size_t size = 0;
  };
  std::map<std::FILE*, std::unique_ptr<Log>> logs_;

  std::shared_ptr<Node> root_;
  std::vector<std::shared_ptr<Node>> cwd_trail_;  // the root, then each directory down to cwd
  std::vector<const std::shared_ptr<Node>*> trail_;  // locate's walk, kept for its room
  std::map<int, Open> open_;
  int next_fd_ = 3;
  unsigned long long next_inode_ = 1;
};

// Runs the lister on the entries (the program name is added); returns its
// exit status.
int run(branok::Machine& machine, std::vector<std::string> entries);

}  // namespace fake
