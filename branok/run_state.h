// The run state of the lister: every variable the routines share, in one
// struct that a test can make afresh, and the routines of each concern.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine.h"
#include "refs.h"
#include "textfile.h"

namespace branok {

constexpr int id_slots = 5000;     // hash slots, also the allowable symbols
constexpr int alpha_chains = 54;   // _, A, a, ... Z, z, then every other first character
constexpr int token_max = 31;      // characters of a token or stored name
constexpr int max_open_sources = 64;
// The index of the names in the table: twice as many places as slots and more.
constexpr int name_index_bits = 13;
constexpr size_t name_index_size = size_t{1} << name_index_bits;

// The list file is written in blocks: once this many bytes wait, they go out
// in one write. The block has room beyond that for a pending line that
// arrives when it is nearly full.
constexpr size_t list_block_fill = 65536;
constexpr size_t list_block_size = list_block_fill + 4096;

struct rf_blk {
  int ref_item[5];
  int ref_cnt;
  rf_blk* next_rfb;
};

struct id_blk {
  char id_name[token_max];  // no terminator when the name has 31 characters
  id_blk* alpha_lnk;
  rf_blk* top_lnk;
  rf_blk* lst_lnk;
};

// With -c a name is kept whole beside its block.
struct id_blk_c : id_blk {
  std::string whole;
  int order = -1;  // its place among the names in the order they came
};

inline const std::string& whole_name(const id_blk* b) {
  return static_cast<const id_blk_c*>(b)->whole;
}

// The table's blocks are cut from chunks taken from the heap: the first of
// one block, each one after it of twice as many as the one before, up to
// table_chunk_max.
constexpr size_t table_chunk_max = 1024;

template <typename Block>
struct BlockChunks {
  std::vector<Block*> chunks;  // each a new Block[] of its size
  size_t last = 0;             // blocks in the last chunk
  size_t used = 0;             // blocks of the last chunk taken
};

struct alpha_hdr {
  id_blk* alpha_top;
  id_blk* alpha_lst;
};

class FileRefs;

// A reader of a source file whose bytes taken on the current line may not
// be listed yet: while it is the run's listing reader, the exit lists them
// before anything else.
class TakenBytes {
 public:
  virtual void list_taken() = 0;

 protected:
  ~TakenBytes() = default;
};

struct FileIdHash {
  size_t operator()(const FileId& f) const {
    return static_cast<size_t>(f.inode * 0x9E3779B97F4A7C15ull ^ f.device);
  }
};

// What the tokenizer of today's C keeps between the tokens of one file.
struct CScan {
  bool line_start = true;  // nothing but blanks and comments yet on this line
  int pending = -1;        // a byte read after a backslash, not yet looked at
  int pending_col = 0;
  struct Back {
    int c, line, col;
  } back[12];  // characters given back, the last on top
  int nback = 0;
  int line_no = 1;          // the physical line of the next byte
  long long line_off = 0;   // the file offset where that line begins
  int cline = 0, ccol = 0;  // the line and column of the last character taken
  std::string name;  // the name being read, whole
  bool classify = false;      // directives are tokens too, and punctuators and literals go
                              // to refs as they are read
  bool in_directive = false;  // its end is a token (c_directive_end)
  bool other_seen = false;    // with classify: a number, a character constant or another
                              // punctuator since the last token
  int token_line = 0;         // the line of a token begun and not yet handed out
  FileRefs* refs = nullptr;   // takes the text of each line, when references are handed on
};

// Kinds of token of today's C.
enum {
  c_none = 0,
  c_name = 1,
  c_include_quoted = 2,
  c_include_bracketed = 3,
  c_directive_end = 4,  // the end of a directive line (an include's, or any with classify)
  c_directive = 7,      // with classify: a directive other than an include, its word
};

// Thrown by pexit only, caught by branok_main: the run ends with this status.
struct RunExit {
  int status;
};

struct RunState {
  explicit RunState(Machine& machine) : m(&machine) {}
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Machine* m;

  // Option flags.
  int do_includes = 0, do_lprint = 0, do_outfile = 0, do_res_wds = 0;
  int do_screen = 0, ignore = 0, list_only = 0, log_on = 0;
  int maxcol = 78;
  int do_modern = 0;  // -c: today's C, and files listed once
  int width_given = 0;  // -w was given (with -c the screen's width is taken otherwise)
  std::string export_name;  // -x: the reference export's file, "-" for standard output
  int do_site = 0;    // -c -h: the listing as a web site in site_dir
  std::string site_dir;

  // Counters.
  int linum = 0, edtnum = 0, file_level = 0;
  int id_cnt = 0, id_count = 0, rf_count = 0, al_count = 0, hash_hits = 0;
  int pagno = 0, paglin = 0;

  // Screen, page and layout state.
  int vline = 10;
  int base_row = 0;
  int maxrefs = 10;
  int do_numbrs = 1;
  int do_echo = 1;
  int col = 11;  // column of the last character on the current output row
  int screen_rows = 25;  // with -c and -s, the terminal's rows
  // With -c a line end leaves its next line owed: the prefix (and a page
  // heading) is written when the line's first byte comes, so a file whose
  // last byte is a line end ends there.
  int line_owed = 0;
  // The prefix of the last numbered line and the two numbers it shows: the
  // next line's is most often made from it by counting on.
  char prefix[40] = {};
  size_t prefix_len = 0;
  int prefix_linum = -1, prefix_edtnum = -1;
  size_t prefix_linum_digits = 0;

  // File and queue state.
  int file_queue = 0, qfirst = 1, qfl_open = 0, infl_open = 0, lf_open = 0;
  std::unique_ptr<TextFile> qfile;
  int qeof_flg = 0;

  // Paths and names.
  std::string glbl_file, current_file, work_name, list_file;
  std::string wdrive, wdir, wfname, wext;
  std::string ddrive, ddir;
  std::array<std::string, 4> adrive, adir;
  std::string xfname, xext;

  // Messages, output and files.
  std::string emsgs;
  std::string emsgs_room;  // taken at the start for a fixed message (pexit_with)
  std::string prt_line;
  DosDate dt;
  std::string pdate = "Mon 1/01/80";
  int list_fd = -1;
  char list_block[list_block_size];  // list-file bytes not yet written
  size_t list_used = 0;
  bool list_failed = false;
  FILE* lgfile = nullptr;
  bool log_failed = false;  // a write to the log failed: nothing more goes to it

  // The existing files that the command line names as inputs and queue
  // files, and the files the list file and the log are while they are open:
  // an output never empties an input, nor is read as one.
  std::vector<FileId> named_inputs;
  FileId list_id, log_id;

  // The names of the directories read for the letter-case lookup.
  DirectoryNames dir_names;

  // Source files open at this moment, outermost first, and the paths they
  // were opened by.
  std::vector<FileId> open_sources;
  std::vector<std::string> open_paths;
  // With -c: the input names of the command line in their order; every
  // file listed so far (a listed file's index is its place here) with the
  // path its headings show, and the #qpath directories beyond the four
  // numbered ones, in the order given.
  std::vector<std::string> input_names;
  std::vector<FileId> listed_files;
  std::unordered_map<FileId, int, FileIdHash> listed_index;  // a listed file's place in listed_files
  std::vector<std::string> listed_paths;
  // With -c, for each open source file the length of the start-up directory
  // that the lister put before its name (0 when none): the rest is the path
  // relative to where the lister runs. work_strip is that of work_name.
  std::vector<size_t> open_strips;
  size_t work_strip = 0;
  // With -c the run's listing lines by file: from linum on, the lines of the
  // listed file `file` numbered from edtnum on.
  struct LineRun {
    int linum, file, edtnum;
  };
  std::vector<LineRun> line_runs;
  int listing_file = -1;  // the listed file whose lines are being listed
  std::vector<std::pair<int, int>> xref_refs;  // an entry's references while it is printed
  std::string xref_row;  // a row of the entry being printed
  int headers_passed = 0;  // bracketed includes not found and passed over
  bool collect_tried = false;      // the paths of a search are kept in tried
  std::vector<std::string> tried;
  // The consumers of references (the export of -x among them); with none,
  // no reference is made.
  std::vector<std::unique_ptr<RefSink>> ref_sinks;
  RefSink* export_sink = nullptr;
  RefSink* site_sink = nullptr;  // the web site's, with -h
  FileId export_id;  // the export's file, which is never read as an input
  bool has_export_id = false;
  bool refs_ended = false;
  std::vector<std::pair<std::string, std::string>> more_dirs;  // drive, directory

  // The symbol table.
  std::array<id_blk*, id_slots> id_vector{};
  // A digest of the name in each slot: a slot whose tag differs from a
  // name's holds another name, found without looking at its block.
  std::array<unsigned char, id_slots> id_tags{};
  // Names of at most 31 characters by a hash of their own: each place holds
  // 0 or a slot + 1, and for each slot the collisions of the walk that
  // ends there.
  std::array<std::uint16_t, name_index_size> name_index{};
  std::array<std::uint16_t, id_slots> name_walk{};
  // With -c the table grows instead: its slots and the hash of each name.
  std::vector<id_blk*> grown_vector;
  std::vector<std::uint32_t> grown_hash;
  size_t grown_capacity = 0;  // its slots once they are released
  std::vector<id_blk*> grown_order;  // its names in the order they came
  bool grown_linked = false;          // its chains are made
  std::array<alpha_hdr, alpha_chains> alpha_vector{};
  BlockChunks<id_blk> id_chunks;
  BlockChunks<id_blk_c> id_c_chunks;  // with -c
  BlockChunks<rf_blk> rf_chunks;
  // Each chain's blocks in their order, so that a new block's place inside
  // a chain is found by halving rather than by a walk along it.
  std::array<std::vector<id_blk*>, alpha_chains> alpha_order;

  // The reader of the source file being read, whose bytes taken on the
  // current line are not listed yet.
  TakenBytes* listing = nullptr;

  // The exit in progress, if any.
  bool exiting = false;
  int exit_status = 0;
};

// Program entry as a library routine: runs the lister and returns its exit status.
// program_ends: the program ends when it returns, and frees nothing.
int branok_main(int argc, char** argv, Machine& machine, bool program_ends = false);
int run_branok(RunState& st, int argc, char** argv);

// Command line and exit.
bool modern_requested(int argc, char** argv);
bool help_requested(RunState& st, int argc, char** argv);
void option_pass(RunState& st, int argc, char** argv);
[[noreturn]] void use_err(RunState& st);
[[noreturn]] void pexit(RunState& st, int xparm);
[[noreturn]] void pexit_with(RunState& st, int xparm, const char* message);
void close_files(RunState& st);

// Console text, written as it stands.
void console(RunState& st, std::string_view text);

// Date stamp and start-up directory.
std::string format_pdate(const DosDate& dt, bool full_year = false);

// Source files and includes.
void note_named_inputs(RunState& st, int argc, char** argv);
void note_named_input(RunState& st, std::string path);
bool output_takes_input(RunState& st, const std::string& path, const FileId* other_output);
std::unique_ptr<TextFile> open_input(RunState& st, const std::string& path, std::string* found);
std::unique_ptr<TextFile> open_rfile(RunState& st);
int proc_file(RunState& st, int incnum);
void not_read(RunState& st, const std::string& path);
void get_include_fileid(RunState& st, std::string& token, TextFile& ifile, int parm);
int get_fqueue(RunState& st, const std::string& qfn);

// Character reader and tokenizer.
int get_file_char(TextFile& cfile, int* f_eof);
int read_file_char(RunState& st, TextFile& rfile, int* r_eoflg);
int get_token(RunState& st, TextFile& gfile, std::string& g_token, int* g_toklen,
              int* g_eoflg, int x_chr, int* first_line);
int check_for_resword(const RunState& st, const std::string& c_token);
// Lists the bytes that the listing reader has taken and not listed yet.
void list_pending(RunState& st);
int get_token_c(RunState& st, TextFile& f, CScan& s, std::string& token, int* eof,
                int* first_line, int* first_col);
int check_for_resword_c(const RunState& st, const std::string& c_token);

// Symbol table.
int hash_slot(const std::string& name);
int chain_index(unsigned char first);
// With -c, the name's place among the names in the order they came to the
// table (RunState::grown_order); else -1.
int put_token(RunState& st, const std::string& p_token, int p_ref);
// The same for a name of at most 31 characters, with zero bytes after it
// to 32, that holds no zero byte.
void put_name(RunState& st, const char* padded, size_t len, int p_ref);
int allowable_symbols(const RunState& st);
void link_grown_chains(RunState& st);
void release_grown_slots(RunState& st);
void free_table(RunState& st);

// Cross-reference report.
void do_print_xrefs(RunState& st);
void print_entry_c(RunState& st, const id_blk& id);

// The reference export of -x.
void open_export(RunState& st, const std::string& name);
// Tells the consumers of references that the run has ended, once.
void end_refs(RunState& st);

// Output paging and destinations.
void echo(RunState& st, int c);
void echo_run(RunState& st, const char* text, size_t len);
void echo_rows(RunState& st, const char* text, size_t len);
// The list file is the one destination of the output, and takes bytes.
inline bool list_only_destination(const RunState& st) {
  return st.do_outfile && !st.do_screen && !st.do_lprint && st.lf_open && !st.list_failed;
}
// The same as echo_run for text (no line end in it), then new_line.
void list_line(RunState& st, const char* text, size_t len);
void echochar(RunState& st, int c);
void do_prints(RunState& st, int pparm);
void new_line(RunState& st);
// The listing line a byte read now stands on (with -c, the owed line).
inline int listing_line(const RunState& st) { return st.linum + st.line_owed; }
void screen_size(RunState& st);
void print_header(RunState& st);
int openlist(RunState& st, const std::string& lname);
void reserve_output(RunState& st, size_t glbl_len, size_t current_len);
void list_err(RunState& st, int parm);
bool list_write(RunState& st, const char* data, size_t len);
bool list_close(RunState& st);

// The columns of UTF-8 text: every byte but the continuation bytes.
size_t count_columns(const char* text, size_t len);

// n in decimal at out, as "%d" writes it, and right-aligned in width
// columns, as "%*d" does; both return the number of characters written.
size_t put_decimal(char* out, int n);
size_t put_decimal_right(char* out, int n, size_t width);

// Printer and console control.
void lprintr(RunState& st, std::string& buffer);
void set_csr(RunState& st, int vrow, int vcol);
void clr_scrn(RunState& st, int crow, int nrows);
void pause(RunState& st, long mcount);

// With -c -h: the web site of the run, its pages written after the table
// from what its consumer of references kept; where the machine lets files
// be written side by side, begun once the listing is read and written
// while the table is printed (end_web_site waits for it on any end).
void open_site(RunState& st);
void begin_web_site(RunState& st);
void write_web_site(RunState& st);
void end_web_site(RunState& st);

// Diagnostic log.
void logit(RunState& st, int parm);
void log_err(RunState& st, int parm);

}  // namespace branok
