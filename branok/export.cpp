// The reference export of -x: one line per occurrence of every recorded
// name, in the order of the listing,
//   PATH:LINE:COL: NAME ROLE SCOPE TEXT
// as editors read a list of places and grep-like tools write one.  The
// lines are written as the occurrences come, so the export holds nothing
// but its output block.
#include <algorithm>
#include <cstring>

#include "run_state.h"

namespace branok {

namespace {

constexpr size_t export_block = 1 << 16;

class ExportSink : public RefSink {
 public:
  ExportSink(RunState& st, int fd) : st_(st), fd_(fd) { out_.reserve(export_block + 4096); }
  ~ExportSink() override {
    if (fd_ >= 0) st_.m->file_close(fd_);
  }

  void file_listed(const ListedFile& f) override {
    if (paths_.size() <= static_cast<size_t>(f.index)) paths_.resize(static_cast<size_t>(f.index) + 1);
    paths_[static_cast<size_t>(f.index)] = f.path;
  }
  void line_read(int, int, std::string_view) override {}
  void occurrence(const Occurrence& o, std::string_view text) override;
  void run_ended() override;

 private:
  void put_number(int n) {
    char digits[16];
    out_.append(digits, put_decimal(digits, n));
  }
  void put_include_name(std::string_view name);
  void write_out();
  // A failed write ends the run with status 8, as one on the list file does;
  // during an exit already under way it only stops the export.
  void fail() {
    if (st_.exiting) return;
    st_.emsgs = "\nWrite error on BRANOK reference file - " + st_.export_name + "\n";
    pexit(st_, 8);
  }

  RunState& st_;
  int fd_;
  bool failed_ = false;
  std::vector<std::string> paths_;
  std::string out_;
};

// An include name may hold what no name does: a blank, a control byte, a
// per-cent sign. Those are written as %XX, so that a line still splits on
// its blanks.
void ExportSink::put_include_name(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == '%' || c == 127) {
      out_ += '%';
      out_ += hex[c >> 4];
      out_ += hex[c & 15];
    } else {
      out_ += ch;
    }
  }
}

void ExportSink::occurrence(const Occurrence& o, std::string_view text) {
  if (failed_) return;
  if (o.role == Role::include) {  // rare: the careful way
    out_ += paths_[static_cast<size_t>(o.file)];
    out_ += ':';
    put_number(o.line);
    out_ += ':';
    put_number(o.column);
    out_ += ": ";
    put_include_name(o.name);
    out_ += " include ";
    out_ += o.scope.empty() ? std::string_view("-") : o.scope;
    out_ += ' ';
    out_ += text;
    out_ += '\n';
  } else {  // the line made in place
    const std::string& path = paths_[static_cast<size_t>(o.file)];
    std::string_view role = role_name(o.role);
    std::string_view scope = o.scope.empty() ? std::string_view("-") : o.scope;
    size_t at = out_.size();
    out_.resize(at + path.size() + o.name.size() + role.size() + scope.size() + text.size() + 32);
    char* p = &out_[at];
    auto put = [&p](std::string_view v) {
      std::memcpy(p, v.data(), v.size());
      p += v.size();
    };
    put(path);
    *p++ = ':';
    p += put_decimal(p, o.line);
    *p++ = ':';
    p += put_decimal(p, o.column);
    *p++ = ':';
    *p++ = ' ';
    put(o.name);
    *p++ = ' ';
    put(role);
    *p++ = ' ';
    put(scope);
    *p++ = ' ';
    put(text);
    *p++ = '\n';
    out_.resize(static_cast<size_t>(p - out_.data()));
  }
  if (out_.size() >= export_block) write_out();
}

void ExportSink::write_out() {
  if (!out_.empty() && !failed_ && !st_.m->file_write(fd_, out_.data(), out_.size())) {
    failed_ = true;
    out_.clear();
    fail();
  }
  out_.clear();
}

void ExportSink::run_ended() {
  if (fd_ < 0) return;
  write_out();
  int fd = fd_;
  fd_ = -1;
  if (!st_.m->file_close(fd) && !failed_) {
    failed_ = true;
    fail();
  }
}

}  // namespace

void end_refs(RunState& st) {
  if (st.refs_ended) return;
  st.refs_ended = true;
  for (auto& sink : st.ref_sinks) sink->run_ended();
}

// -x: the export is made at once, as -o makes the list file; "-" is
// standard output, and the console's text then goes to the standard error
// stream.
void open_export(RunState& st, const std::string& name) {
  bool to_stdout = name == "-";
  // Never over an input of the run, the list file or the log.
  bool taken = !to_stdout && (output_takes_input(st, name, st.lf_open ? &st.list_id : nullptr) ||
                              output_takes_input(st, name, st.log_on ? &st.log_id : nullptr));
  int fd = taken ? -1 : to_stdout ? st.m->standard_output_open() : st.m->file_create(name);
  if (fd < 0) {
    st.emsgs = "\nUnable to create BRANOK reference file - " + name + "\n";
    console(st, st.emsgs);
    st.vline += 2;
    pexit(st, 1);
  }
  st.dir_names.forget();  // its directory may have one name more
  if (to_stdout) {
    st.m->console_to_error();
  } else {  // its identity, so that it is never read as an input
    bool missing = false;
    int rfd = st.m->input_open(name, &st.export_id, &missing);
    st.has_export_id = rfd >= 0;
    if (rfd >= 0) st.m->input_close(rfd);
  }
  st.export_name = name;
  for (auto& sink : st.ref_sinks)  // a later -x replaces an earlier one
    if (sink.get() == st.export_sink) sink.reset();
  st.ref_sinks.erase(std::remove(st.ref_sinks.begin(), st.ref_sinks.end(), nullptr),
                     st.ref_sinks.end());
  st.ref_sinks.push_back(std::make_unique<ExportSink>(st, fd));
  st.export_sink = st.ref_sinks.back().get();
}

}  // namespace branok
