// What the parts of the site writer share: the text of pages made safe,
// the places of the pages in the site, the fixed files, and the writer's
// state (its plan of the pages and what it has made), whose pages are
// written by site_pages.cpp (the index and what every page shares),
// site_files.cpp (a page per listed file), site_names.cpp (the names) and
// site_manifest.cpp (the list of the pages, and the removal of those of an
// earlier run that this one no longer makes).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "site.h"

namespace branok {
namespace site {

// Text as a page shows it, escaped for element content and quoted
// attribute values alike: UTF-8 kept, every byte that is not UTF-8 (and
// every character an HTML page may not hold) as U+FFFD, control bytes as
// their visible pictures (a tab stays itself).
void put_text(std::string& out, std::string_view text);
// The same at out, which has room for text_room(text.size()) bytes; the
// end of what was put.
char* put_text_to(char* out, std::string_view text);
constexpr size_t text_room(size_t bytes) { return 6 * bytes; }

// Text cut to at most max_bytes of its own (at a character's start), with
// an ellipsis when it was cut.
void put_text_cut(std::string& out, std::string_view text, size_t max_bytes);

// A relative URL path of page bytes: every byte but letters, digits and
// "-._~/" percent-encoded.
void put_url(std::string& out, std::string_view path);

// A JavaScript string literal (in double quotes) that holds the text as a
// page shows it, with no character that could end a script or a string.
void put_js_string(std::string& out, std::string_view text);

// The character length of the valid UTF-8 sequence at text[at], or 0 when
// the bytes there are no character a page may hold.
size_t utf8_length(std::string_view text, size_t at);

// n in decimal at the end of out.
void put_number(std::string& out, long long n);

// The page of a listed file, relative to the site's directory, by the
// file's path: under "files/", one directory a component, the last with
// ".html" added. An absolute path goes under "files/~root", a ".." is
// "~up"; a tilde is doubled and a byte that is no part of a name on every
// system is "~" and two upper-case hexadecimal digits. index tells files
// apart where a component has to be cut.
std::vector<std::string> file_page_components(const std::string& path, int index);

// The page name of part k (from 1) of a page whose last component is leaf.
// Only a part is named with "~p" and digits before ".html", since a tilde
// of a path is doubled.
std::string part_leaf(const std::string& leaf, int part);

// The groups of names, one a page (or more where they are many): the
// underscore, each letter in either case, and every other first byte.
constexpr int name_groups = 28;
int name_group(const std::string& name);
const char* name_group_file(int group);   // "underscore", "a" .. "z", "other"
const char* name_group_label(int group);  // "_", "A" .. "Z", "other"

// The fixed files of every site.
extern const char* const style_sheet;    // branok.css
extern const char* const filter_script;  // branok.js

// Texts shown longer than this are cut (a name or a path of more than a
// few thousand bytes is no text anyone reads whole).
constexpr size_t shown_max = 4096;
// Room kept on every page for what closes it, and for the head of a page
// of the names (its letter bar and its parts).
constexpr size_t closing_room = 64 * 1024;
constexpr size_t page_fill = site_page_limit - closing_room;
constexpr size_t head_room = 64 * 1024;
// The longest "~p" and part number a page name takes, and the longest name
// of a page of the names ("underscore", a part, ".html").
constexpr size_t part_suffix_max = 12;
constexpr size_t name_page_max = 10 + part_suffix_max + 5;

// n in decimal, made at the end of digits (24 bytes).
inline std::string_view decimal(char (&digits)[24], long long n) {
  char* d = digits + sizeof digits;
  unsigned long long v = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  do {
    *--d = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0) *--d = '-';
  return std::string_view(d, static_cast<size_t>(digits + sizeof digits - d));
}

// Page text made in place, where many small pieces go in: room for at most
// `most` bytes is taken at once in a scratch block that only grows (so
// that the room is not filled with zeros every time), the pieces are copied
// into it, and what they made is added to the end of the text when this
// ends. One at a time on a thread: the thread's scratch block is shared.
// The text's room for what is added is taken at the start too, so that the
// end, which may not fail, allocates nothing.
class InPlace {
 public:
  InPlace(std::string& s, size_t most) : s_(s) {
    std::string& room = scratch();
    if (room.size() < most) room.resize(std::max(most, 2 * room.size()));
    if (s_.capacity() - s_.size() < most) s_.reserve(std::max(s_.size() + most, 2 * s_.capacity()));
    base_ = p_ = &room[0];
  }
  ~InPlace() { s_.append(base_, static_cast<size_t>(p_ - base_)); }
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;

  template <size_t N>
  void lit(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void put(std::string_view v) {
    std::memcpy(p_, v.data(), v.size());
    p_ += v.size();
  }
  void put(char c) { *p_++ = c; }
  void number(long long n) {
    char digits[24];
    put(decimal(digits, n));
  }
  void text(std::string_view v) { p_ = put_text_to(p_, v); }
  // Where the text ends now.
  size_t size() const { return s_.size() + static_cast<size_t>(p_ - base_); }

 private:
  static std::string& scratch() {
    static thread_local std::string room;
    return room;
  }

  std::string& s_;
  char* base_;
  char* p_;
};

// One page file, written in blocks; a failure is kept until close. A page
// (rewrite) is written over the file of an earlier run where the machine
// can, and cut at its end when closed; the list of the pages is created
// empty. Text
// goes in by put, or is appended to text() directly and then handed on by
// flush_some, which writes a block once one is full.
class PageFile {
 public:
  PageFile(Machine& m, std::string path, bool rewrite = false);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  void put(std::string_view text) {
    buf_.append(text.data(), text.size());
    flush_some();
  }
  std::string& text() { return buf_; }
  void flush_some() {
    if (buf_.size() >= write_block) flush();
  }
  size_t size() const { return flushed_ + buf_.size(); }
  const std::string& path() const { return path_; }
  bool close();

 private:
  static constexpr size_t write_block = 256 * 1024;
  void flush();

  Machine& m_;
  std::string path_;
  int fd_ = -1;
  bool rewrite_;
  bool ok_ = false;
  size_t flushed_ = 0;
  std::string buf_;
};

// A listed file's page as planned.
struct FilePlan {
  std::vector<std::string> parts;  // its page's path in the site, component by component
  int depth = 0;                   // directories between the site's top and the page
  std::string up;                  // "../" as often
  std::string url_dir;             // the page's directory from the site's top, as a URL, with "/"
  std::string url_stem;            // the page's name without ".html", as a URL
  std::string path_text;           // the file's path as its pages show it
  std::string href;                // its page (the first part) from the site's top, as a URL
  std::vector<int> part_first;     // the first line of each part of the page, once written
  size_t first_ref = 0, end_ref = 0;  // its references in Writer::by_file
};

// A page of the names.
struct NamePage {
  int group, part;
  std::string file;  // in names/
};

// Where a name's entry stands. Its anchor is the name itself where the name
// is made of characters that need no care in an anchor or a URL, else "~"
// and its number.
struct NamePlace {
  int page = -1;          // its first page
  int refs = 0;           // its references
  size_t text_size = 0;   // the bytes its name takes as shown
  bool numbered = false;  // its anchor is its number
};

// A reference as the names' pages show it.
struct NameRef {
  int file, line, scope;
  SiteRole role;
};

// A part of the names' pages ends before this item of the entry of name
// (the items counted from 0 over the entry's blocks).
struct NameBreak {
  int name, item;
};

// What the writers of the pages share while they write on several threads
// (site_lanes.cpp): which file pages are written, and where the parts of
// each begin, once it is.
struct Progress {
  explicit Progress(size_t files) : written(files, 0), part_first(files, nullptr) {}
  std::mutex mu;
  std::condition_variable cv;
  std::vector<char> written;                        // by file
  std::vector<const std::vector<int>*> part_first;  // by file, its writer's
  int file_writers = 0;                             // still writing file pages
  std::atomic<bool> stop{false};                    // a writer failed: the others end
};

struct Writer {
  Writer(Machine& machine, const SiteModel& mo, const std::string& d, std::string* f);

  Machine& m;
  const SiteModel& model;
  std::string dir;
  std::string* failed;
  bool ok = true;
  std::set<std::string> made_dirs;
  std::vector<std::string> made;   // the pages made, relative to dir
  std::vector<std::string> known;  // the pages of an earlier run, by its manifest

  // The model's references, and the index of them by file (each file's in
  // the order of line and column); and what the names' pages show of them,
  // by name (each name's by file, then line and column), copied once in
  // that order, so that the pages of the names read them in the order of
  // memory rather than one record of the model after another all over it.
  const SiteRef* refs = nullptr;
  std::vector<unsigned> by_file;
  std::vector<size_t> name_first;   // name n's references: by_name[name_first[n] .. name_first[n+1])
  std::vector<NameRef> by_name;

  std::vector<FilePlan> files;
  std::vector<NamePage> name_pages;
  std::vector<NamePlace> places;
  std::vector<std::vector<int>> group_names = std::vector<std::vector<int>>(name_groups);
  std::vector<int> first_page_of_group = std::vector<int>(name_groups, -1);
  std::vector<NameBreak> breaks;
  int name_data_chunks = 0;

  // Set while the pages are written on several threads; for the names'
  // pages, by file, whether its page surely has one part (1), may have more
  // and is not written yet (0), or is written and its parts known (2).
  Progress* progress = nullptr;
  std::vector<signed char> one_part;

  bool run();
  // Whether this writer goes on: nothing failed, here or on another thread.
  bool going() const { return ok && !(progress && progress->stop.load(std::memory_order_relaxed)); }

  // site_pages.cpp: what every page shares.
  bool fail(const std::string& path);
  std::string site_path(const std::string& relative) const;
  bool make_dir(const std::string& relative);
  std::unique_ptr<PageFile> open_page(const std::string& relative);
  bool close_page(PageFile& page);
  bool put_page(const std::string& relative, const std::string& text);
  static void page_head(std::string& s, std::string_view title, int depth, const char* kind);
  void letter_bar(std::string& s, const std::string& prefix, int here) const;
  void order_refs();
  void plan_files();
  bool write_index();

  // site_files.cpp: a page per listed file, and the part of its page
  // where a line begins (once the page is written).
  bool write_file(int file);
  int part_of_line(int file, int line) const;
  // The bytes file's page takes at most if it is one part.
  size_t file_page_most(int file);

  // site_lanes.cpp: the file pages and the names' pages on several threads
  // where the machine can; false when they were not written so (nothing
  // was written then).
  bool write_pages_alongside();
  int part_of_line_alongside(int file, int line);
  void file_written(int file);

  // site_names.cpp: the pages of the names and the filter box's data;
  // name n's anchor, and its entry's page and anchor from the site's top.
  void plan_names();
  bool write_names() { return write_names(0, name_groups); }
  // The pages of the groups first .. end-1.
  bool write_names(int first, int end);
  bool make_name_data(std::vector<std::string>* chunks);
  void put_name_id(std::string& s, int n) const;
  void put_name_href(std::string& s, int n) const;
  // The page of name n's entry, '#' and its anchor, into page text.
  void put_name_place(InPlace& p, int n) const;

  // site_manifest.cpp.
  void read_manifest();
  bool write_manifest(const std::vector<std::string>& pages);
  void remove_stale();
};

}  // namespace site
}  // namespace branok
