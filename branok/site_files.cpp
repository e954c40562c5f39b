// A page per listed file: its lines with their numbers, each line an
// anchor, every name a link to its entry (an include name a link to the
// included file's page when that file was listed), definitions marked.  A
// page that would pass the size limit goes on in parts; a line longer than
// a part goes on in the parts after it.
#include <algorithm>

#include "site_parts.h"

namespace branok {
namespace site {

namespace {

// A line's text goes out in pieces of at most this many bytes, between
// which a part of the page may end.
constexpr size_t piece_max = 8192;

bool is_defining(SiteRole r) { return r == SiteRole::def || r == SiteRole::macro; }

// The writing of one file's page. Each line is made in body_ first, with
// the places in it where a part may end, and then goes to the part that
// has room for it.
class FilePageWriter {
 public:
  FilePageWriter(Writer& w, int i)
      : w_(w), f_(w.files[static_cast<size_t>(i)]), file_(w.model.files[static_cast<size_t>(i)]) {}

  // The bytes the page takes at most before it ends, while it is one part:
  // its head and every line's room (line_room summed over the lines, with
  // every reference of the file counted).
  size_t most() const {
    size_t bytes = part_head(1, 1).size() + 64 * file_.line_count() + text_room(file_.text.size());
    for (size_t mark = f_.first_ref; mark < f_.end_ref; ++mark) bytes += ref_room(w_.refs[w_.by_file[mark]]);
    return bytes;
  }

  bool write() {
    f_.part_first.assign(1, 1);
    for (size_t k = 1; k < f_.parts.size() && w_.ok; ++k) {
      std::string d;
      for (size_t j = 0; j < k; ++j) d += (j ? "/" : "") + f_.parts[j];
      w_.make_dir(d);
    }
    if (!w_.ok) return false;
    open_part(1, 1);
    size_t mark = f_.first_ref;
    size_t count = file_.line_count();
    for (size_t n = 1; n <= count && w_.going(); ++n) {
      int line = static_cast<int>(n);
      while (mark < f_.end_ref && w_.refs[w_.by_file[mark]].line < line) ++mark;
      put_line(line, file_.line(n), mark);
      out_->flush_some();
    }
    close_part(false);
    return w_.ok;
  }

 private:
  // A line, made where the part's text ends; moved on to a new part when
  // the part has no room for it.
  void put_line(int line, std::string_view text, size_t& mark) {
    std::string& out = out_->text();
    size_t start = out.size(), body;
    cuts_.clear();
    {
      InPlace p(out, line_room(line, text, mark));
      line_head(p, line);
      body = p.size();
      put_body(p, line, text, mark);
      p.put('\n');
    }
    if (out_->size() <= page_fill) {
      ++lines_in_part_;
      return;
    }
    body_.assign(out, body, out.size() - 1 - body);
    out.resize(start);
    for (size_t& cut : cuts_) cut -= body;
    if (lines_in_part_ > 0) next_part(line, line);
    ++lines_in_part_;
    {
      InPlace p(out_->text(), 64);
      line_head(p, line);
    }
    if (out_->size() + body_.size() <= page_fill) out_->text() += body_;
    else put_long_body(line);
    out_->text() += '\n';
  }

  // The room a line takes at most: its head and end, its text escaped, and
  // a link for every name on it.
  size_t line_room(int line, std::string_view text, size_t mark) const {
    size_t room = 64 + text_room(text.size());
    for (; mark < f_.end_ref && w_.refs[w_.by_file[mark]].line == line; ++mark) room += ref_room(w_.refs[w_.by_file[mark]]);
    return room;
  }

  // The room a name's link takes at most.
  size_t ref_room(const SiteRef& r) const {
    if (r.name < 0 || static_cast<size_t>(r.name) >= w_.model.names.size()) return 0;
    size_t name = w_.model.names[static_cast<size_t>(r.name)].size();
    size_t href = 6 + name_page_max + 2 + std::max<size_t>(name, 24);
    if (r.included >= 0 && static_cast<size_t>(r.included) < w_.files.size())
      href = std::max(href, w_.files[static_cast<size_t>(r.included)].href.size());
    return 64 + f_.up.size() + href + text_room(name);
  }

  std::string leaf(int part) const {
    std::string s = f_.url_stem;
    if (part > 1) {
      s += "~p";
      put_number(s, part);
    }
    return s + ".html";
  }

  std::string page_relative(int part) const {
    std::string s;
    for (size_t k = 0; k + 1 < f_.parts.size(); ++k) s += f_.parts[k] + "/";
    return s + part_leaf(f_.parts.back(), part);
  }

  // A part whose first line starting in it is first_line, and whose rows
  // are numbered from start (the line before, when the part goes on with
  // it).
  void open_part(int first_line, int start) {
    out_ = w_.open_page(page_relative(part_));
    out_->put(part_head(first_line, start));
    lines_in_part_ = 0;
  }

  std::string part_head(int first_line, int start) const {
    std::string s;
    std::string title = file_.path;
    if (part_ > 1) title += " (part " + std::to_string(part_) + ")";
    Writer::page_head(s, title, f_.depth, "file");
    s += "<header><nav><a href=\"" + f_.up + "index.html\">Index</a>";
    if (part_ > 1) s += " · <a href=\"" + leaf(part_ - 1) + "\">Previous part</a>";
    s += "</nav>\n<h1>" + f_.path_text + "</h1>\n<p class=\"facts\">";
    size_t count = file_.line_count();
    s += std::to_string(count) + (count == 1 ? " line" : " lines");
    if (part_ > 1) s += " · part " + std::to_string(part_) + ", from line " + std::to_string(first_line);
    s += "</p>\n</header>\n<main><ol class=src";
    if (start != 1) {
      s += " start=";
      put_number(s, start);
    }
    s += '>';
    return s;
  }

  void close_part(bool more) {
    std::string s = "</ol>";
    if (more) s += "<p><a href=" + leaf(part_ + 1) + ">Next part</a></p>";
    s += "</main>\n</body>\n</html>\n";
    out_->put(s);
    w_.close_page(*out_);
  }

  void next_part(int first_line, int start) {
    close_part(true);
    ++part_;
    f_.part_first.push_back(first_line);
    open_part(first_line, start);
  }

  // What opens a line: a row of the list, which is its anchor, and the
  // link to it, empty: the style sheet shows the row's number in it, so
  // that a selection of code leaves the number out. A row needs no end
  // tag: the next row or the end of the list closes it.
  void line_head(InPlace& p, int line) const {
    char digits[24];
    std::string_view n = decimal(digits, line);
    p.lit("<li id=L");
    p.put(n);
    p.lit("><a href=#L");
    p.put(n);
    p.lit("></a>");
  }

  void put_plain(InPlace& p, std::string_view text, size_t& at, size_t upto) {
    while (at < upto) {
      size_t end = std::min(upto, at + piece_max);
      while (end < upto && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      if (end == at) end = std::min(upto, at + piece_max);
      p.text(text.substr(at, end - at));
      cuts_.push_back(p.size());
      at = end;
    }
  }

  // The line's text, every name where its reference says it stands a
  // link; the places where a part may end are kept in cuts_.
  void put_body(InPlace& p, int line, std::string_view text, size_t& mark) {
    size_t at = 0;
    const std::vector<std::string>& names = w_.model.names;
    for (; mark < f_.end_ref && w_.refs[w_.by_file[mark]].line == line; ++mark) {
      const SiteRef& r = w_.refs[w_.by_file[mark]];
      if (r.name < 0 || static_cast<size_t>(r.name) >= names.size() || r.column < 1) continue;
      const std::string& name = names[static_cast<size_t>(r.name)];
      size_t col = static_cast<size_t>(r.column - 1);
      if (col < at || col > text.size() || name.empty() || name.size() > shown_max ||
          text.compare(col, name.size(), name) != 0)
        continue;
      put_plain(p, text, at, col);
      bool to_file = r.role == SiteRole::include && r.included >= 0 &&
                     static_cast<size_t>(r.included) < w_.files.size();
      p.lit("<a href=");
      p.put(f_.up);
      if (to_file) {
        p.put(w_.files[static_cast<size_t>(r.included)].href);
      } else {
        p.lit("names/");
        w_.put_name_place(p, r.name);
      }
      if (is_defining(r.role)) {
        p.lit(" class=d title=");
        p.put(site_role_word(r.role));
      } else if (to_file) {
        p.lit(" class=i");
      }
      p.put('>');
      p.text(name);
      p.lit("</a>");
      cuts_.push_back(p.size());
      at = col + name.size();
    }
    put_plain(p, text, at, text.size());
  }

  // A line longer than the room of a part: its pieces, a new part begun
  // where the next piece would not fit, whose first row leads back to
  // where the line begins.
  void put_long_body(int line) {
    int line_part = part_;
    size_t from = 0;
    for (size_t cut : cuts_) {
      if (out_->size() + (cut - from) > page_fill) {
        next_part(line + 1, line);
        std::string s = "<li class=c><a href=" + leaf(line_part) + "#L";
        put_number(s, line);
        s += "></a>";
        out_->text() += s;
      }
      out_->text().append(body_, from, cut - from);
      out_->flush_some();
      from = cut;
    }
  }

  Writer& w_;
  FilePlan& f_;
  const SiteFile& file_;
  std::unique_ptr<PageFile> out_;
  int part_ = 1;
  int lines_in_part_ = 0;
  std::string body_;  // a line that moves on to a new part
  std::vector<size_t> cuts_;
};

}  // namespace

bool Writer::write_file(int i) { return FilePageWriter(*this, i).write(); }

size_t Writer::file_page_most(int i) { return FilePageWriter(*this, i).most(); }

int Writer::part_of_line(int i, int line) const {
  const std::vector<int>& first = files[static_cast<size_t>(i)].part_first;
  int part = static_cast<int>(std::upper_bound(first.begin(), first.end(), line) - first.begin());
  return part < 1 ? 1 : part;
}

}  // namespace site
}  // namespace branok
