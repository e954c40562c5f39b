// With -c -h: the run's listing as a web site. A consumer of the run's
// references keeps, while the run reads, the lines of every listed file and
// a compact record of every occurrence of a name; after the table the names
// are put in the table's order and the site writer makes the pages, never
// over a file the run read or wrote. Where the machine lets files be
// written side by side, the pages are written on a thread of their own
// while the table is printed.
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "run_state.h"
#include "site.h"

namespace branok {

namespace {

SiteRole site_role(Role role) {
  switch (role) {
    case Role::macro: return SiteRole::macro;
    case Role::include: return SiteRole::include;
    case Role::member: return SiteRole::member;
    case Role::tag: return SiteRole::tag;
    case Role::def: return SiteRole::def;
    case Role::decl: return SiteRole::decl;
    case Role::call: return SiteRole::call;
    case Role::keyword: return SiteRole::keyword;
    case Role::use: break;
  }
  return SiteRole::use;
}

// The names met so far, each numbered in the order it was first met: an
// open-addressing table of the whole names, found by a 32-bit hash.
class NameNumbers {
 public:
  NameNumbers() : slots_(1024) {}

  int find_or_add(std::string_view name) {
    std::uint32_t h = hash_of(name);
    size_t mask = slots_.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      Slot& s = slots_[slot];
      if (s.name < 0) {
        int n = static_cast<int>(names_.size());
        names_.emplace_back(name);
        s.name = n;
        s.hash = h;
        if (names_.size() * 2 > slots_.size()) grow();
        return n;
      }
      if (s.hash == h && names_[static_cast<size_t>(s.name)] == name) return s.name;
    }
  }

  int find(std::string_view name) const {
    std::uint32_t h = hash_of(name);
    size_t mask = slots_.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      const Slot& s = slots_[slot];
      if (s.name < 0 || (s.hash == h && names_[static_cast<size_t>(s.name)] == name)) return s.name;
    }
  }

  std::vector<std::string>& names() { return names_; }

 private:
  // A name's number and its hash side by side, so that a probe reads one
  // place in memory.
  struct Slot {
    int name = -1;
    std::uint32_t hash = 0;
  };

  // Eight bytes at a time: a name is hashed at every occurrence.
  static std::uint32_t hash_of(std::string_view name) {
    const char* p = name.data();
    size_t n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(h ^ (h >> 29));
  }

  void grow() {
    std::vector<Slot> slots(slots_.size() * 2);
    size_t mask = slots.size() - 1;
    for (const Slot& s : slots_) {
      if (s.name < 0) continue;
      size_t slot = s.hash & mask;
      while (slots[slot].name >= 0) slot = (slot + 1) & mask;
      slots[slot] = s;
    }
    slots_.swap(slots);
  }

  std::vector<std::string> names_;
  std::vector<Slot> slots_;
};

int chain_of(const std::string& name) {
  return chain_index(name.empty() ? 0 : static_cast<unsigned char>(name[0]));
}

// The site written beside the table: the writing, and what became of it.
struct SiteWriting {
  std::unique_ptr<Machine> guard;
  const SiteModel* model = nullptr;
  std::string dir;
  std::string failed;
  bool ok = false;
  std::exception_ptr error;
  pthread_t thread{};
  bool started = false;

  void run() {
    try {
      ok = write_site(*guard, *model, dir, &failed);
    } catch (...) {
      error = std::current_exception();
    }
  }
  static void* main(void* self) {
    static_cast<SiteWriting*>(self)->run();
    return nullptr;
  }
  void start() { started = start_site_thread(&thread, main, this, 2u << 20); }
  void join() {
    if (started) pthread_join(thread, nullptr);
    started = false;
  }
};

class SiteSink : public RefSink {
 public:
  explicit SiteSink(const RunState& st) : st_(st) {}
  ~SiteSink() override { writing.join(); }
  SiteSink(const SiteSink&) = delete;
  SiteSink& operator=(const SiteSink&) = delete;

  SiteWriting writing;
  bool model_made = false;
  SiteModel& made_model() { return model_; }

  void file_listed(const ListedFile& f) override {
    size_t index = static_cast<size_t>(f.index);
    if (model_.files.size() <= index) model_.files.resize(index + 1);
    model_.files[index].path = f.heading_path;
  }

  void line_read(int file, int line, std::string_view text) override {
    if (file < 0 || static_cast<size_t>(file) >= model_.files.size() || line < 1) return;
    SiteFile& f = model_.files[static_cast<size_t>(file)];
    while (f.line_count() + 1 < static_cast<size_t>(line)) f.add_line({});
    if (f.line_count() + 1 == static_cast<size_t>(line)) f.add_line(text);
  }

  void occurrence(const Occurrence& o, std::string_view) override {
    if (st_.list_only) return;  // a listing without its table has no names either
    SiteRef r;
    r.file = o.file;
    r.line = o.line;
    r.column = o.column;
    r.name = number_of(o);
    r.role = site_role(o.role);
    r.included = o.included;
    if (!o.scope.empty()) {  // the scope changes seldom from one occurrence to the next
      if (o.scope != last_scope_) {
        last_scope_.assign(o.scope.data(), o.scope.size());
        last_scope_name_ = names_.find_or_add(o.scope);
      }
      r.scope = last_scope_name_;
    }
    model_.refs.push_back(r);
  }

  // The sink's number of the occurrence's name: found once by the name, then
  // by the table's number of it, which the lister found already.
  int number_of(const Occurrence& o) {
    if (o.table_name < 0) return names_.find_or_add(o.name);
    size_t t = static_cast<size_t>(o.table_name);
    if (t >= by_table_.size()) by_table_.resize(std::max(t + 1, 2 * by_table_.size()), -1);
    int& n = by_table_[t];
    if (n < 0) n = names_.find_or_add(o.name);
    return n;
  }

  void file_ended(int file) override {
    if (file >= 0 && static_cast<size_t>(file) < model_.files.size()) {
      SiteFile& f = model_.files[static_cast<size_t>(file)];
      f.text.shrink_to_fit();
      f.line_starts.shrink_to_fit();
    }
  }

  // The model of the run: the names in the order of the table, the
  // references numbering them so. (A name the table does not hold, which
  // no run makes, would follow in the table's order of its own.)
  SiteModel& model() {
    std::vector<std::string>& names = names_.names();
    std::vector<int> order;
    order.reserve(names.size());
    std::vector<int> place(names.size(), -1);
    for (const alpha_hdr& chain : st_.alpha_vector)
      for (const id_blk* id = chain.alpha_top; id; id = id->alpha_lnk) {
        int n = names_.find(whole_name(id));
        if (n < 0 || place[static_cast<size_t>(n)] >= 0) continue;
        place[static_cast<size_t>(n)] = static_cast<int>(order.size());
        order.push_back(n);
      }
    size_t tabled = order.size();
    for (size_t n = 0; n < names.size(); ++n)
      if (place[n] < 0) order.push_back(static_cast<int>(n));
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(tabled), order.end(), [&](int a, int b) {
      const std::string& x = names[static_cast<size_t>(a)];
      const std::string& y = names[static_cast<size_t>(b)];
      int cx = chain_of(x), cy = chain_of(y);
      return cx != cy ? cx < cy : x < y;
    });
    model_.names.resize(names.size());
    for (size_t k = 0; k < order.size(); ++k) {
      place[static_cast<size_t>(order[k])] = static_cast<int>(k);
      model_.names[k].swap(names[static_cast<size_t>(order[k])]);
    }
    names.clear();
    for (SiteRef& r : model_.refs) {
      r.name = place[static_cast<size_t>(r.name)];
      if (r.scope >= 0) r.scope = place[static_cast<size_t>(r.scope)];
    }
    return model_;
  }

 private:
  const RunState& st_;
  SiteModel model_;
  NameNumbers names_;
  std::vector<int> by_table_;  // the table's number of a name to names_'s, -1 where not met yet
  std::string last_scope_;
  int last_scope_name_ = -1;
};

// The run's machine for the site writer, but a page is never made over a
// file the run listed, nor over its list file, log or export, nor is such a
// file removed as a page of an earlier run: such a page cannot be created.
class PageGuard : public Machine {
 public:
  explicit PageGuard(RunState& st) : m_(*st.m), kept_(st.listed_files) {
    kept_.insert(kept_.end(), st.named_inputs.begin(), st.named_inputs.end());
    if (st.lf_open) kept_.push_back(st.list_id);
    if (st.log_on) kept_.push_back(st.log_id);
    if (st.has_export_id) kept_.push_back(st.export_id);
  }
  int file_create(const std::string& path) override { return kept(path) ? -1 : m_.file_create(path); }
  bool remove_file(const std::string& path) override { return !kept(path) && m_.remove_file(path); }
  bool remove_empty_directory(const std::string& path) override { return m_.remove_empty_directory(path); }
  int file_rewrite(const std::string& path) override { return kept(path) ? -1 : m_.file_rewrite(path); }
  bool file_close_cut(int fd, size_t size) override { return m_.file_close_cut(fd, size); }
  bool files_alongside() override { return m_.files_alongside(); }
  void console_write(const char* text, size_t len) override { m_.console_write(text, len); }
  void console_flush() override { m_.console_flush(); }
  void console_write_paced(const char* text, size_t len) override { m_.console_write_paced(text, len); }
  void set_cursor(int row, int col) override { m_.set_cursor(row, col); }
  void blank_rows(int first_row, int last_row) override { m_.blank_rows(first_row, last_row); }
  int printer_status() override { return m_.printer_status(); }
  void printer_output(unsigned char byte) override { m_.printer_output(byte); }
  int read_key() override { return m_.read_key(); }
  void discard_input() override { m_.discard_input(); }
  long clock_ms() override { return m_.clock_ms(); }
  void sleep_ms(long ms) override { m_.sleep_ms(ms); }
  DosDate today() override { return m_.today(); }
  std::string working_directory() override { return m_.working_directory(); }
  int input_open(const std::string& path, FileId* id, bool* missing) override { return m_.input_open(path, id, missing); }
  long input_read(int fd, unsigned char* buf, size_t len) override { return m_.input_read(fd, buf, len); }
  void input_close(int fd) override { m_.input_close(fd); }
  bool path_identity(const std::string& path, FileId* id) override { return m_.path_identity(path, id); }
  bool path_exists(const std::string& path) override { return m_.path_exists(path); }
  bool directory_entries(const std::string& dir, std::vector<std::string>* names) override {
    return m_.directory_entries(dir, names);
  }
  bool file_write(int fd, const char* data, size_t len) override { return m_.file_write(fd, data, len); }
  bool file_close(int fd) override { return m_.file_close(fd); }
  bool make_directory(const std::string& path) override { return m_.make_directory(path); }
  std::FILE* log_create(const std::string& path) override { return m_.log_create(path); }
  bool log_close(std::FILE* log) override { return m_.log_close(log); }
  bool may_allocate() override { return m_.may_allocate(); }
  bool terminal_size(int* rows, int* cols) override { return m_.terminal_size(rows, cols); }
  void console_to_error() override { m_.console_to_error(); }
  int standard_output_open() override { return m_.standard_output_open(); }

 private:
  bool kept(const std::string& path) {
    FileId id;
    return m_.path_identity(path, &id) && std::find(kept_.begin(), kept_.end(), id) != kept_.end();
  }

  Machine& m_;
  std::vector<FileId> kept_;
};

}  // namespace

void open_site(RunState& st) {
  if (st.site_sink) return;  // a later -h only names another directory
  st.ref_sinks.push_back(std::make_unique<SiteSink>(st));
  st.site_sink = st.ref_sinks.back().get();
}

namespace {

SiteModel& site_model(RunState& st) {
  SiteSink& sink = *static_cast<SiteSink*>(st.site_sink);
  if (sink.model_made) return sink.made_model();
  link_grown_chains(st);  // the table's order, also where the table is not printed
  SiteModel& model = sink.model();
  sink.model_made = true;
  model.date = st.pdate;
  model.lines = st.linum;
  model.start_dir = st.ddrive.empty() ? st.ddir : "";
  return model;
}

}  // namespace

void begin_web_site(RunState& st) {
  if (!st.site_sink || !st.m->files_alongside()) return;
  SiteSink& sink = *static_cast<SiteSink*>(st.site_sink);
  SiteWriting& w = sink.writing;
  w.model = &site_model(st);
  w.guard = std::make_unique<PageGuard>(st);
  w.dir = st.site_dir;
  w.start();
}

void write_web_site(RunState& st) {
  if (!st.site_sink) return;
  SiteWriting& w = static_cast<SiteSink*>(st.site_sink)->writing;
  if (w.started) {
    w.join();
    if (w.error) std::rethrow_exception(w.error);
  } else {
    w.model = &site_model(st);
    if (!w.guard) w.guard = std::make_unique<PageGuard>(st);
    w.dir = st.site_dir;
    w.run();
    if (w.error) std::rethrow_exception(w.error);
  }
  if (w.ok) return;
  st.emsgs = "\nWrite error on BRANOK web page - " + w.failed + "\n";
  pexit(st, 8);
}

void end_web_site(RunState& st) {
  if (st.site_sink) static_cast<SiteSink*>(st.site_sink)->writing.join();
}

}  // namespace branok
