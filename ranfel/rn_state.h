// The substituter's run state: everything one run knows, in one struct that
// a test can make afresh, with the records of its two tables, and the exits
// and memory routines every module shares.  It builds on the output layer
// only; the modules and the driver build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rn_out.h"

namespace ranfel {

// The one exception: thrown by fatal and fatal1 after the message is
// written, caught only by ranfel_run.
struct Fatal_exit {
  int status;
};

// Token types of the names.
enum { MACRO = 1, IDENTIFIER = 2, STRING = 3 };

constexpr int chains = 103;       // chains of each table
constexpr int significant = 132;  // characters that take part in a name comparison

struct Automaton;

// The scanner's buffer and position (lexyy).
struct Scanner {
  static constexpr int buffer_size = 2050;
  static constexpr int compact_at = 1535;  // a refill from here first moves the match to the front
  static constexpr int read_size = 512;

  static constexpr int load_slack = 16;  // room for 16-byte loads at the last positions

  char buf[buffer_size + load_slack];
  std::uint16_t states[2048];  // the automaton state (its row) reached at each position
  int last_filled = 0;         // last position holding input
  int token_start = 1;
  int scan_pos = 0;            // last position examined
  bool eof = false;            // the current file has given no more bytes
  int echo_from = 1;           // Modes 1 and 4: the first consumed byte not yet written
  int hold_pos = -1;           // where the NUL after yytext stands, or -1
  char hold_char = 0;          // the character it replaced
  char* yytext = nullptr;
  int yyleng = 0;
  int start_condition = 0;
  bool first_call = true;
  const Automaton* dfa = nullptr;
  bool quick = true;  // the quick paths; off, the automaton takes every token (a test compares)
  int first_of_pair = 1;  // the next name of the substitution file is an old name
  bool after_define = false;  // the macro name awaited follows a #define
  long long handed = 0;           // bytes of the current file handed to the buffer
  long long comment_newlines = 0;  // with -c, the line ends of the open comment taken so far
  char name_buf[buffer_size + load_slack];  // with -c, a token's name without its splices

  // Bytes of the current file read ahead in one large block, handed to the
  // buffer 512 at a time.  The fuzz build sets a small, odd size, so that
  // short inputs cross its end at every place.
  struct Read_ahead {
#ifdef RANFEL_READ_AHEAD
    static constexpr int size = RANFEL_READ_AHEAD;
#else
    static constexpr int size = 1 << 16;
#endif
    char block[size];
    int len = 0;  // bytes held
    int pos = 0;  // the next byte to hand on
    // With -c, the line ends of the file before the block, and those among
    // the block's first 512 k bytes (lines_in[k], the last entry for the
    // whole block), counted when the block is read.
    bool count_lines = false;
    long long lines_before = 0;
    std::uint32_t lines_in[size / read_size + 2];
  } ahead;
};

// The records of a table and an index beside its 103 chains (rn_index).
// Records live in blocks of 64 KiB taken from the host and released
// together; a record is named by a 32-bit handle, its block and its place
// there.  The index finds a record in one probe of 8-byte slots by a key of
// its name's first 132 characters.
struct Name_index {
  static constexpr std::size_t block_size = 1 << 16;
  static constexpr int place_bits = 13;  // places of 8 bytes in a block
  static constexpr std::uint32_t no_record = 0xffffffffu;

  struct Slot {
    std::uint32_t key;
    std::uint32_t handle;  // no_record: free slot
  };
  Slot* slots = nullptr;
  std::size_t mask = 0;  // capacity - 1; capacity is a power of two
  std::size_t used = 0;
  // Bit min(length, 63) of present[first byte] is set when a name of that
  // length and first byte is held: most names that are not held are told
  // apart before any hashing.
  std::uint64_t present[256] = {};

  char** blocks = nullptr;
  std::uint32_t n_blocks = 0;
  std::uint32_t block_capacity = 0;
  std::size_t block_used = block_size;  // bytes taken of the last block
};

// The substitution table (rn_hash).
// A record and its texts are one piece of memory: the texts follow it.
struct Subst_rec {
  char* name;  // the old name, at most 132 characters, terminated
  int name_len;
  char* replacement;  // the new text, terminated
  int replacement_len;
};

struct Subst_table {
  Name_index index;
  char O_string_buffer[significant + 1] = {};  // the old name of the pair being read
  int O_length = 0;
};

// A set of names, exact and quick to ask (rn_names): the ignore list of
// truncation and the names that truncation met.  Names of up to 16
// characters are held packed in two words padded with NULs (a name holds
// none, so the words tell its length; all zero: a free slot), by open
// addressing on a hash of the words.  A longer one is held as its first 16
// and last 8 bytes, its length and a copy for the middle of one of more
// than 24 characters, one after another; open addressing on a hash of
// them finds it by slots of 8 bytes.  Before the first name each table is
// one free slot that is never written.
struct Name_set {
  struct Short {
    std::uint64_t word[2];
  };
  struct Long {
    std::uint64_t head[2];
    std::uint64_t tail;
    std::uint32_t len;
    std::uint32_t hash;
    const char* name;  // the copy
  };
  struct Long_slot {
    std::uint32_t hash;
    std::uint32_t entry;  // 1 + the name's place among the longs; 0: a free slot
  };
  static const Short no_short;
  static const Long_slot no_long;
  // The short names asked for lately, one a slot by a hash of the words:
  // most names asked for again are known there, in a small table.  It is
  // emptied (clear_recent) before the set is first asked.
  static constexpr int recent_slots = 1024;
  Short recent[recent_slots];
  // The tables lie in memory taken from the host (null: none yet), freed
  // by free_names.
  Short* shorts = nullptr;  // a power of two of slots, at most half used
  const Short* short_slots = &no_short;
  std::size_t short_mask = 0;  // the number of slots less one
  std::size_t short_count = 0;
  Long* longs = nullptr;  // in the order added
  std::size_t long_count = 0;
  std::size_t long_room = 0;
  Long_slot* long_table = nullptr;  // a power of two of slots, at most half used
  const Long_slot* long_slots = &no_long;
  std::size_t long_mask = 0;
};

// The extraction table (rn_xtrct).
// A record and its name are one piece of memory: the name follows it.
struct Extract_rec {
  char* name;  // the whole token text, terminated
  int len;
  int type;  // MACRO, IDENTIFIER or STRING
  Extract_rec* next;  // the next of its chain, the chain of hash(name)
  std::uint64_t order;  // for the report's sort: the type and the first 7 bytes, in their order
};

struct Extract_table {
  Extract_rec* extract_table[chains] = {};
  Name_index index;
  // Names of up to 16 characters found or recorded lately, packed in two
  // words: a name met again is known to be held without the index.
  struct Recent {
    std::uint64_t word[2];
    std::uint64_t len;  // 0: empty
  };
  static constexpr int recent_slots = 2048;
  Recent recent[recent_slots] = {};
  // The ignore list of truncation (Mode 5): its names of fewer than 132
  // characters, held in a set alone, since truncation only asks whether a
  // name is among them.
  Name_set ignored;
  bool ignoring = false;  // the names of the table are an ignore list
};

// With -c and -n: every name written at the truncation length, and the
// names each written text came from, in the order met (rn_cuts).
struct Cut_table {
  Name_set met;  // the names met
  // The names of the scanner's buffer not met lately and not looked up yet:
  // they are looked up together, the slot of each fetched from memory while
  // the scan goes on, before the buffer moves, before another file and
  // before output that may fail is written.
  struct Waiting {
    std::int16_t at;  // where the name stands in the buffer
    std::int16_t len;
    std::int16_t written;
  };
  static constexpr int waiting_size = 256;
  Waiting waiting[waiting_size];
  int n_waiting = 0;
  // The copies of the names met, one after another in blocks.
  std::vector<std::unique_ptr<char[]>> blocks;
  char* free_at = nullptr;
  std::size_t free_left = 0;
  // The texts the names met were written as, by open addressing on a hash
  // of the text: the first name written so (the text is its start) and,
  // once a second one came, its group among the collisions.
  struct Became {
    const char* first;  // null: a free slot
    std::uint32_t first_len;
    std::uint32_t len;  // of the text
    std::uint32_t hash;
    int group;  // -1: one name so far
  };
  std::vector<Became> became;  // a power of two of slots, at most half used
  std::size_t became_count = 0;
  // The texts written for two names or more, in the order in which their
  // second name came; where it was met (a source's number among those
  // opened, and its line).
  struct Alike {
    std::string_view text;
    std::vector<std::string_view> names;
    int file = 0;
    long long line = 0;
  };
  std::vector<Alike> collisions;
  std::size_t warned = 0;  // the collisions warned of so far
  std::vector<std::string> files;  // the names of the sources opened, for the warnings
};

// With -c -i or -c -d: the sources that the run changes, each new content
// written beside its source before any is renamed over it (rn_inplace).
struct Edit_run {
  struct Change {  // one token written otherwise, for the diff
    long long old_at;
    long long old_len;
    long long new_at;
    long long new_len;
  };
  struct Written {  // a changed source, its new content ready beside it
    std::string name;    // as named
    std::string target;  // the file renamed over: the name, or its link's target
    std::string temp;
    std::string backup_temp;  // -b: a second link to the old content, or empty
    int fd = -1;              // the new content's handle until it is flushed
  };
  static constexpr int max_unsynced = 64;  // new contents written and not yet flushed
  int unsynced = 0;
  bool capturing = false;  // the current input is a source whose new content is kept
  std::string name;        // its name as given
  File_info info;
  std::string old_text;  // -d: the source as read
  std::string new_text;  // its new content
  std::vector<Change> changes;  // -d
  long long count = 0;          // names changed in it
  std::vector<std::pair<dev_t, ino_t>> seen;  // the sources met
  std::vector<Written> written;
  std::string diff;  // -d: the whole diff, written at the end
  long long names_changed = 0;
  int files_changed = 0;
  int files = 0;
};

// Everything one run knows; a fresh one is a program at its start.
struct Ranfel {
  int Mode = 0;  // 1 substituting, 2 extracting, 3 reading substitutions, 4 truncating, 5 reading ignores
  int Truncation = 0;
  int Cmode = 0;  // -c: the lexical rules of today's C
  int in_place = 0;                      // -i
  int dry_run = 0;                       // -d
  const char* backup_suffix = nullptr;  // -b

  const char* workfile_name = nullptr;
  const char* ignore_file_name = nullptr;
  int workfile = -1;  // the work file's handle, once opened
  struct Work_buffer {
    char bytes[512];
    int len = 0;  // bytes held
    int pos = 0;  // the next byte to take
    bool eof = false;
  } work;
  std::string work_word;  // the last name read from the work file
  int next_arg = 0;
  int arg_count = 0;
  char** arg_vector = nullptr;
  int yyin = -1;  // the current input's handle
  bool yyin_is_stdin = false;  // it is standard input, never closed
  std::string input_name;      // the current input's name, for messages
  int sources_opened = 0;

  // The seam of files, output writes and table memory.
  Host* host = &posix_host();

  Output out;
  Scanner scan;
  Subst_table subst;
  Extract_table extract;
  Cut_table cuts;
  Edit_run edit;
  void* report = nullptr;  // the sort array of the report

  Ranfel();  // leaves the buffers as they come: a run fills them before reading them
  Ranfel(const Ranfel&) = delete;
  Ranfel& operator=(const Ranfel&) = delete;
  ~Ranfel();
};

// Releases the records of a table and its index, leaving it empty.
void free_subst_records(Subst_table& t);
// Releases the tables of a set of names, leaving it empty.
void free_names(Name_set& s);
void free_extract_records(Extract_table& t);
void free_index(Name_index& ix);

// Writes the message and a newline to the standard error stream, after what
// standard output still holds; returns the status 1.  It allocates nothing.
int report_fatal(Ranfel& r, const char* message) noexcept;
// Writes the collision warnings of truncation gathered so far.
void flush_warnings(Ranfel& r) noexcept;
// With -c: the line of the current input on which buffer position pos
// stands (beyond the buffered bytes: the line after them).
long long line_at(const Ranfel& r, int pos);
// With -c: the line ends among the bytes of the current file handed to the
// buffer.
long long handed_newlines(const Scanner& s);
// The line ends among the bytes from..to, a vector of them at a time.
long long count_newlines(const char* from, const char* to);
// The line ends of the read-ahead block's bytes, counted for each 512 that
// will be handed on.
void count_block_lines(Scanner::Read_ahead& a);
// With -c, the message is prefixed by "ranfel: FILE:LINE: " for the current
// input; the format's one conversion %s, if any, takes value.
[[noreturn]] void fatal_at(Ranfel& r, long long line, const char* format, const char* value = nullptr);
// The same, then ends the run with status 1.
[[noreturn]] void fatal(Ranfel& r, const char* message);
// The same with the format's one conversion (%s or %d) filled with value.
[[noreturn]] void fatal1(Ranfel& r, const char* format, const char* value);
[[noreturn]] void fatal1(Ranfel& r, const char* format, int value);

// Memory for the tables; a failure stops the run with "out of memory".
void* rn_alloc(Ranfel& r, std::size_t n);

// Standard output; a failed write stops the run.
void out_spill_or_stop(Ranfel& r, const char* text, std::size_t n);
void out_flush(Ranfel& r);

// Appends n bytes of text to standard output.
inline void out_write(Ranfel& r, const char* text, std::size_t n) {
  Output& o = r.out;
  if (o.len + n <= Output::size) {
    std::memcpy(o.buf + o.len, text, n);
    o.len += n;
  } else {
    out_spill_or_stop(r, text, n);
  }
}

inline void out_char(Ranfel& r, char c) {
  Output& o = r.out;
  if (o.len < Output::size)
    o.buf[o.len++] = c;
  else
    out_spill_or_stop(r, &c, 1);
}

}  // namespace ranfel
