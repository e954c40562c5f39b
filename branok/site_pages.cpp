// The site writer: the index, a page per listed file and the pages of the
// names, each page cut into parts where it would pass the size limit, all
// written through the machine. Links are relative and nothing is loaded
// from outside the site's directory.
#include <algorithm>
#include <memory>
#include <set>

#include "site_parts.h"

namespace branok {

const char* site_role_word(SiteRole role) {
  switch (role) {
    case SiteRole::def: return "def";
    case SiteRole::decl: return "decl";
    case SiteRole::macro: return "macro";
    case SiteRole::call: return "call";
    case SiteRole::member: return "member";
    case SiteRole::tag: return "tag";
    case SiteRole::include: return "include";
    case SiteRole::keyword: return "keyword";
    case SiteRole::use: break;
  }
  return "use";
}

namespace site {

namespace {

// Texts shown longer than this are cut (a name or a path of more than a
// few thousand bytes is no text anyone reads whole).
constexpr size_t shown_max = 4096;
// A line's text goes out in pieces of at most this many bytes, between
// which a part of the page may end.
constexpr size_t piece_max = 8192;
// Room kept on every page for what closes it.
constexpr size_t closing_room = 64 * 1024;
constexpr size_t page_fill = site_page_limit - closing_room;
// Bytes written to a page file at a time.
constexpr size_t write_block = 256 * 1024;

bool is_defining(SiteRole r) { return r == SiteRole::def || r == SiteRole::macro; }
bool is_declaring(SiteRole r) { return is_defining(r) || r == SiteRole::decl; }

std::string up(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "../";
  return s;
}

std::string join(const std::vector<std::string>& parts, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    if (i) s += '/';
    s += parts[i];
  }
  return s;
}

std::string url_of(const std::string& path) {
  std::string s;
  put_url(s, path);
  return s;
}

// One page file, written in blocks; a failure is kept until close.
class PageFile {
 public:
  PageFile(Machine& m, std::string path) : m_(m), path_(std::move(path)) {
    fd_ = m_.file_create(path_);
    ok_ = fd_ >= 0;
  }
  ~PageFile() {
    if (fd_ >= 0) m_.file_close(fd_);
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  void put(std::string_view text) {
    size_ += text.size();
    buf_.append(text.data(), text.size());
    if (buf_.size() >= write_block) flush();
  }
  size_t size() const { return size_; }
  bool close() {
    flush();
    if (fd_ >= 0) ok_ = m_.file_close(fd_) && ok_;
    fd_ = -1;
    return ok_;
  }

 private:
  void flush() {
    if (ok_ && !buf_.empty()) ok_ = m_.file_write(fd_, buf_.data(), buf_.size());
    buf_.clear();
  }

  Machine& m_;
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
  size_t size_ = 0;
  std::string buf_;
};

// An occurrence as a file page marks it.
struct Mark {
  int line, column, name;
  SiteRole role;
  int included;
  bool operator<(const Mark& o) const {
    return line != o.line ? line < o.line : column < o.column;
  }
};

struct FilePlan {
  std::vector<std::string> parts;  // its page's path in the site, component by component
  int depth = 0;                   // directories between the site's top and the page
  std::vector<int> part_first;     // the first line of each part of the page, once written
  std::vector<Mark> marks;
};

struct NamePage {
  int group, part;
  std::string file;  // in names/
};

struct NamePlace {
  int page = -1;
  std::string id;
  std::string href;  // from the site's top, fragment included
};

// A name's entry as pieces, between which a page may end: what opens the
// entry, then blocks each opened and closed, with their items.
struct Block {
  std::string open, close;
  std::vector<std::string> items;
};

struct Writer {
  Machine& m;
  const SiteModel& model;
  std::string dir;
  std::string* failed;
  bool ok = true;
  std::set<std::string> made_dirs;
  std::vector<FilePlan> files;
  std::vector<NamePage> name_pages;
  std::vector<NamePlace> places;
  std::vector<int> first_page_of_group = std::vector<int>(name_groups, -1);
  bool measuring = false;

  Writer(Machine& machine, const SiteModel& mo, const std::string& d, std::string* f)
      : m(machine), model(mo), dir(d), failed(f) {}

  bool fail(const std::string& path) {
    if (ok) *failed = path;
    ok = false;
    return false;
  }

  std::string site_path(const std::string& relative) const {
    if (dir.empty()) return relative;
    return dir.back() == '/' ? dir + relative : dir + "/" + relative;
  }

  bool make_dir(const std::string& relative) {
    if (!ok) return false;
    if (!made_dirs.insert(relative).second) return true;
    std::string path = relative.empty() ? dir : site_path(relative);
    return m.make_directory(path) || fail(path);
  }

  // A page as a whole, already in memory.
  bool put_page(const std::string& relative, const std::string& text) {
    if (!ok) return false;
    PageFile page(m, site_path(relative));
    page.put(text);
    return page.close() || fail(site_path(relative));
  }

  // -- the plan ------------------------------------------------------------

  void plan_files() {
    std::set<std::string> taken;
    files.resize(model.files.size());
    for (size_t i = 0; i < model.files.size(); ++i) {
      FilePlan& f = files[i];
      f.parts = file_page_components(mirrored_path(model.files[i].path), static_cast<int>(i));
      std::string key = join(f.parts, f.parts.size());
      if (!taken.insert(key).second) {  // the same path listed twice
        std::string& leaf = f.parts.back();
        leaf = leaf.substr(0, leaf.size() - 5) + "~n" + std::to_string(i) + ".html";
        taken.insert(join(f.parts, f.parts.size()));
      }
      f.depth = static_cast<int>(f.parts.size()) - 1;
    }
    for (size_t n = 0; n < model.names.size(); ++n) {
      for (const SiteRef& r : model.names[n].refs) {
        if (r.file < 0 || r.file >= static_cast<int>(files.size())) continue;
        files[r.file].marks.push_back({r.line, r.column, static_cast<int>(n), r.role, r.included});
      }
    }
    for (FilePlan& f : files) std::stable_sort(f.marks.begin(), f.marks.end());
  }

  std::string mirrored_path(const std::string& path) const {
    std::string start = model.start_dir;
    while (!start.empty() && start.back() == '/') start.pop_back();
    if (start.empty() || path.size() <= start.size() + 1 || path.compare(0, start.size(), start) != 0 ||
        path[start.size()] != '/')
      return path;
    return path.substr(start.size() + 1);
  }

  // The page of part k of file i, from the site's top, percent-encoded.
  std::string file_href(int i, int part) const {
    const FilePlan& f = files[i];
    std::string path = join(f.parts, f.parts.size() - 1) + "/" + part_leaf(f.parts.back(), part);
    return url_of(path);
  }

  // The part that holds the start of a line (a line longer than a part goes
  // on in the parts after it, which then begin with the same line).
  int part_of_line(int i, int line) const {
    const std::vector<int>& first = files[i].part_first;
    auto it = std::lower_bound(first.begin(), first.end(), line);
    int index = static_cast<int>(it - first.begin());
    if (it != first.end() && *it == line) return index + 1;
    return index < 1 ? 1 : index;
  }

  // Where a reference leads, from a page of the names. While the names are
  // laid out the parts of the file pages are not known yet: the longest
  // part name stands for them.
  std::string line_href(int file, int line) const {
    std::string href = "../";
    if (measuring) {
      href += file_href(file, 1);
      href.append(2 + std::to_string(model.files[file].lines.size() + 1).size(), 'x');
    } else {
      href += file_href(file, part_of_line(file, line));
    }
    return href + "#L" + std::to_string(line);
  }

  std::string name_id(int n, std::set<std::string>& used) const {
    const std::string& name = model.names[n].name;
    bool plain = !name.empty() && name.size() <= 128;
    for (char ch : name) {
      unsigned char c = static_cast<unsigned char>(ch);
      plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '.' || c == '-' || c == '/' || c == '+');
    }
    std::string id = plain ? name : "~" + std::to_string(n);
    if (!used.insert(id).second) {
      id = "~" + std::to_string(n);
      used.insert(id);
    }
    return id;
  }

  // A link to a name's entry from another entry (the function that holds a
  // reference); always with the page's name, since an entry may go on in a
  // part of its own.
  std::string scope_href(int scope) const {
    const NamePlace& p = places[scope];
    if (measuring || p.page < 0) {
      return std::string("underscore~p") + std::string(10, 'x') + ".html#" + url_of(p.id.empty() ? "~0000000000" : p.id);
    }
    return url_of(name_pages[p.page].file) + "#" + url_of(p.id);
  }

  // -- the names' entries --------------------------------------------------

  void put_ref(std::string& out, const SiteRef& r, bool with_file) const {
    // A line the file does not have is shown, but leads nowhere.
    bool held = r.line >= 1 && static_cast<size_t>(r.line) <= model.files[r.file].lines.size();
    out += "<span class=\"r\">";
    if (held) {
      out += "<a href=\"";
      out += line_href(r.file, r.line);
      out += "\">";
    }
    if (with_file) {
      put_text_cut(out, model.files[r.file].path, shown_max);
      out += ':';
    }
    out += std::to_string(r.line);
    out += held ? "</a> <span class=\"w" : " <span class=\"w";
    if (is_declaring(r.role)) out += " d";
    out += "\">";
    out += site_role_word(r.role);
    if (r.scope >= 0 && r.scope < static_cast<int>(model.names.size())) {
      out += " in <a href=\"";
      out += scope_href(r.scope);
      out += "\">";
      put_text_cut(out, model.names[r.scope].name, shown_max);
      out += "</a>";
    }
    out += "</span></span> ";
  }

  bool valid_ref(const SiteRef& r) const {
    return r.file >= 0 && r.file < static_cast<int>(model.files.size());
  }

  std::vector<Block> entry_blocks(int n) const {
    const SiteName& name = model.names[n];
    std::vector<Block> blocks;
    Block defs;
    defs.open = "<p class=\"defs\">";
    defs.close = "</p>\n";
    for (const SiteRef& r : name.refs) {
      if (!valid_ref(r) || !is_declaring(r.role)) continue;
      defs.items.emplace_back();
      put_ref(defs.items.back(), r, true);
    }
    // Definitions and prototypes first: the definitions, then the rest.
    std::stable_partition(defs.items.begin(), defs.items.end(),
                          [](const std::string& s) { return s.find("class=\"w d\">decl") == std::string::npos; });
    if (!defs.items.empty()) blocks.push_back(std::move(defs));
    for (size_t i = 0; i < name.refs.size();) {
      if (!valid_ref(name.refs[i])) {
        ++i;
        continue;
      }
      int file = name.refs[i].file;
      Block b;
      b.open = "<h3><a href=\"../" + file_href(file, 1) + "\">";
      put_text_cut(b.open, model.files[file].path, shown_max);
      b.open += "</a></h3><p>";
      b.close = "</p>\n";
      for (; i < name.refs.size() && name.refs[i].file == file; ++i) {
        b.items.emplace_back();
        put_ref(b.items.back(), name.refs[i], false);
      }
      blocks.push_back(std::move(b));
    }
    return blocks;
  }

  // What opens a name's entry; an entry that goes on from an earlier part
  // leads back to its start there.
  std::string entry_open(int n, bool continued) const {
    const SiteName& name = model.names[n];
    std::string s = "<section class=\"e\"";
    if (!continued) {
      s += " id=\"";
      put_text(s, places[n].id);
      s += '"';
    }
    s += "><h2><a href=\"";
    if (continued) s += measuring ? std::string(32, 'x') : url_of(name_pages[places[n].page].file);
    s += '#';
    s += url_of(places[n].id);
    s += "\"><code>";
    put_text_cut(s, name.name, shown_max);
    s += "</code></a>";
    if (continued) {
      s += " <span class=\"w\">(continued)</span>";
    } else {
      size_t count = name.refs.size();
      s += " <span class=\"w\">" + std::to_string(count) + (count == 1 ? " reference" : " references") + "</span>";
    }
    s += "</h2>\n";
    return s;
  }

  std::string name_page_head(int page) const {
    const NamePage& p = name_pages[page];
    std::string s;
    std::string title = std::string("Names: ") + name_group_label(p.group);
    if (p.part > 1) title += " (part " + std::to_string(p.part) + ")";
    page_head(s, title, 1, "names");
    s += "<header><nav><a href=\"../index.html\">Index</a></nav><h1>";
    s += title;
    s += "</h1>\n";
    letter_bar(s, "", p.group);
    parts_bar(s, page);
    s += "</header>\n<main class=\"names\">\n";
    return s;
  }

  // The pages of the names: the entries of each group in order, a part
  // ended before an entry or a block's item that would pass the limit.
  // This first pass measures (with the longest links) and so decides where
  // each part ends; write_names ends the parts at the same places.
  // The parts of a group's page: all of them while they are few, else the
  // first, the previous, the next and the last.
  void parts_bar(std::string& s, int page) const {
    const NamePage& p = name_pages[page];
    int first = first_page_of_group[p.group];
    int count = 0;
    while (first + count < static_cast<int>(name_pages.size()) && name_pages[first + count].group == p.group)
      ++count;
    if (count < 2) return;
    s += "<p class=\"parts\">Part " + std::to_string(p.part) + " of " + std::to_string(count) + ": ";
    for (int k = 0; k < count; ++k) {
      int at = first + k;
      bool near = count <= 200 || k == 0 || k == count - 1 || at == page - 1 || at == page + 1;
      if (!near) continue;
      if (at == page) s += "<span class=\"here\">" + std::to_string(k + 1) + "</span> ";
      else s += "<a href=\"" + url_of(name_pages[at].file) + "\">" + std::to_string(k + 1) + "</a> ";
    }
    s += "</p>\n";
  }

  void plan_names() {
    std::set<std::string> used[name_groups];
    places.resize(model.names.size());
    std::vector<std::vector<int>> by_group(name_groups);
    for (size_t n = 0; n < model.names.size(); ++n) {
      int g = name_group(model.names[n].name);
      by_group[g].push_back(static_cast<int>(n));
      places[n].id = name_id(static_cast<int>(n), used[g]);
    }
    measuring = true;
    for (int g = 0; g < name_groups; ++g) {
      if (by_group[g].empty()) continue;
      first_page_of_group[g] = static_cast<int>(name_pages.size());
      new_name_page(g);
      size_t size = 64 * 1024;  // a bound of the page's head, with every part named
      for (int n : by_group[g]) {
        std::vector<Block> blocks = entry_blocks(n);
        std::string open = entry_open(n, false);
        if (size + open.size() > page_fill && size > 64 * 1024) {
          new_name_page(g);
          size = 64 * 1024;
        }
        size += open.size();
        places[n].page = static_cast<int>(name_pages.size()) - 1;
        for (size_t b = 0; b < blocks.size(); ++b) {
          size += blocks[b].open.size() + blocks[b].close.size();
          for (size_t k = 0; k < blocks[b].items.size(); ++k) {
            if (size + blocks[b].items[k].size() > page_fill) {
              breaks_.push_back({n, static_cast<int>(b), static_cast<int>(k)});
              new_name_page(g);
              size = 64 * 1024 + entry_open(n, true).size() + blocks[b].open.size() + blocks[b].close.size();
            }
            size += blocks[b].items[k].size();
          }
        }
        size += 16;
      }
    }
    measuring = false;
    for (size_t n = 0; n < model.names.size(); ++n) {
      const NamePlace& p = places[n];
      places[n].href = "names/" + url_of(name_pages[p.page].file) + "#" + url_of(p.id);
    }
  }

  void new_name_page(int g) {
    int part = 1;
    for (const NamePage& p : name_pages)
      if (p.group == g) ++part;
    std::string file = std::string(name_group_file(g));
    if (part > 1) file += "~p" + std::to_string(part);
    name_pages.push_back({g, part, file + ".html"});
  }

  struct BreakAt {
    int name, block, item;
  };
  std::vector<BreakAt> breaks_;

  bool write_names() {
    size_t next_break = 0;
    for (int g = 0; g < name_groups && ok; ++g) {
      int page = first_page_of_group[g];
      if (page < 0) continue;
      std::unique_ptr<PageFile> out = open_name_page(page);
      for (size_t n = 0; n < model.names.size() && ok; ++n) {
        if (name_group(model.names[n].name) != g) continue;
        if (places[n].page != page) {  // the entry begins a new part
          finish_name_page(*out, page);
          page = places[n].page;
          out = open_name_page(page);
        }
        out->put(entry_open(static_cast<int>(n), false));
        std::vector<Block> blocks = entry_blocks(static_cast<int>(n));
        for (size_t b = 0; b < blocks.size(); ++b) {
          out->put(blocks[b].open);
          for (size_t k = 0; k < blocks[b].items.size(); ++k) {
            if (next_break < breaks_.size() && breaks_[next_break].name == static_cast<int>(n) &&
                breaks_[next_break].block == static_cast<int>(b) && breaks_[next_break].item == static_cast<int>(k)) {
              ++next_break;
              out->put(blocks[b].close);
              out->put("</section>\n");
              finish_name_page(*out, page);
              ++page;
              out = open_name_page(page);
              out->put(entry_open(static_cast<int>(n), true));
              out->put(blocks[b].open);
            }
            out->put(blocks[b].items[k]);
          }
          out->put(blocks[b].close);
        }
        out->put("</section>\n");
      }
      finish_name_page(*out, page);
    }
    return ok;
  }

  std::unique_ptr<PageFile> open_name_page(int page) {
    std::string path = site_path("names/" + name_pages[page].file);
    auto out = std::make_unique<PageFile>(m, path);
    out->put(name_page_head(page));
    return out;
  }

  void finish_name_page(PageFile& out, int page) {
    out.put("</main>\n</body>\n</html>\n");
    if (!out.close()) fail(site_path("names/" + name_pages[page].file));
  }

  // -- what every page shares ---------------------------------------------

  static void page_head(std::string& s, const std::string& title_text, int depth, const char* kind) {
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "script-src 'self'; style-src 'self'; img-src 'self'\">\n<title>";
    put_text_cut(s, title_text, shown_max);
    s += "</title>\n<link rel=\"stylesheet\" href=\"";
    s += up(depth);
    s += "branok.css\">\n</head>\n<body class=\"";
    s += kind;
    s += "\">\n";
  }

  // The letters that lead to the names, from a page at depth levels below
  // the top (prefix "" inside names/, "names/" from the index).
  void letter_bar(std::string& s, const std::string& prefix, int here) const {
    s += "<nav class=\"letters\" aria-label=\"Names by first character\">";
    for (int g = 0; g < name_groups; ++g) {
      int page = first_page_of_group[g];
      if (page < 0) continue;
      if (g == here) {
        s += "<a class=\"here\" href=\"" + prefix + url_of(name_pages[page].file) + "\">";
      } else {
        s += "<a href=\"" + prefix + url_of(name_pages[page].file) + "\">";
      }
      s += name_group_label(g);
      s += "</a>";
    }
    s += "</nav>\n";
  }

  // -- the pages of the files ----------------------------------------------

  bool make_page_dirs(const FilePlan& f) {
    for (size_t k = 1; k < f.parts.size() && ok; ++k) make_dir(join(f.parts, k));
    return ok;
  }

  std::string file_page_head(int i, int part, int first_line) const {
    const FilePlan& f = files[i];
    const SiteFile& file = model.files[i];
    std::string s;
    std::string title = file.path;
    if (part > 1) title += " (part " + std::to_string(part) + ")";
    page_head(s, title, f.depth, "file");
    s += "<header><nav><a href=\"" + up(f.depth) + "index.html\">Index</a>";
    if (part > 1) s += " · <a href=\"" + url_of(part_leaf(f.parts.back(), part - 1)) + "\">Previous part</a>";
    s += "</nav>\n<h1>";
    put_text_cut(s, file.path, shown_max);
    s += "</h1>\n<p class=\"facts\">";
    size_t count = file.lines.size();
    s += std::to_string(count) + (count == 1 ? " line" : " lines");
    if (part > 1) s += " · part " + std::to_string(part) + ", from line " + std::to_string(first_line);
    s += "</p>\n</header>\n<main><pre class=\"src\"><code>";
    return s;
  }

  std::string file_page_foot(int i, int part, bool more) const {
    std::string s = "</code></pre>";
    if (more) s += "<p><a href=\"" + url_of(part_leaf(files[i].parts.back(), part + 1)) + "\">Next part</a></p>";
    s += "</main>\n</body>\n</html>\n";
    return s;
  }

  // The link of a name that a file page shows, or "" when it shows the name
  // as text.
  std::string mark_href(int file, const Mark& k) const {
    if (k.role == SiteRole::include && k.included >= 0 && k.included < static_cast<int>(files.size()))
      return up(files[file].depth) + file_href(k.included, 1);
    return up(files[file].depth) + places[k.name].href;
  }

  // One line of a file page in pieces, between which a part may end: the
  // text between names, and each name with its link.
  void line_pieces(int file, int line, const std::string& text, std::vector<Mark>::const_iterator& mark,
                   std::vector<Mark>::const_iterator marks_end, std::vector<std::string>& pieces) const {
    pieces.clear();
    size_t at = 0;
    auto put_plain = [&](size_t upto) {
      while (at < upto) {
        size_t end = std::min(upto, at + piece_max);
        while (end < upto && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        if (end == at) end = std::min(upto, at + piece_max);
        pieces.emplace_back();
        put_text(pieces.back(), std::string_view(text).substr(at, end - at));
        at = end;
      }
    };
    for (; mark != marks_end && mark->line == line; ++mark) {
      const std::string& name = model.names[mark->name].name;
      if (mark->column < 1) continue;
      size_t col = static_cast<size_t>(mark->column - 1);
      // Only a name that stands where its reference says is a link.
      if (col < at || name.empty() || name.size() > shown_max || text.compare(col, name.size(), name) != 0)
        continue;
      put_plain(col);
      std::string link = "<a href=\"" + mark_href(file, *mark) + "\"";
      if (is_defining(mark->role)) link += " class=\"d\" title=\"" + std::string(site_role_word(mark->role)) + "\"";
      else if (mark->role == SiteRole::include && mark->included >= 0) link += " class=\"i\"";
      link += '>';
      put_text(link, name);
      link += "</a>";
      pieces.push_back(std::move(link));
      at = col + name.size();
    }
    put_plain(text.size());
  }

  bool write_file(int i) {
    FilePlan& f = files[i];
    const SiteFile& file = model.files[i];
    if (!make_page_dirs(f)) return false;
    std::string base = join(f.parts, f.parts.size() - 1) + "/";
    int part = 1;
    f.part_first.assign(1, 1);
    auto open_part = [&](int first_line) {
      auto out = std::make_unique<PageFile>(m, site_path(base + part_leaf(f.parts.back(), part)));
      out->put(file_page_head(i, part, first_line));
      return out;
    };
    auto close_part = [&](PageFile& out, bool more) {
      out.put(file_page_foot(i, part, more));
      if (!out.close()) fail(site_path(base + part_leaf(f.parts.back(), part)));
    };
    std::unique_ptr<PageFile> out = open_part(1);
    auto mark = f.marks.cbegin();
    std::vector<std::string> pieces;
    std::string open;
    int lines_in_part = 0;
    for (size_t n = 0; n < file.lines.size() && ok; ++n) {
      int line = static_cast<int>(n) + 1;
      while (mark != f.marks.cend() && mark->line < line) ++mark;
      line_pieces(i, line, file.lines[n], mark, f.marks.cend(), pieces);
      std::string number = std::to_string(line);
      open = "<span class=\"l\" id=\"L" + number + "\"><a class=\"ln\" href=\"#L" + number +
             "\" data-n=\"" + number + "\"></a>";
      size_t size = open.size() + 8;
      for (const std::string& p : pieces) size += p.size();
      if (out->size() + size > page_fill && lines_in_part > 0) {
        close_part(*out, true);
        ++part;
        f.part_first.push_back(line);
        out = open_part(line);
        lines_in_part = 0;
      }
      ++lines_in_part;
      out->put(open);
      int line_part = part;
      for (const std::string& p : pieces) {
        if (out->size() + p.size() > page_fill) {  // a line longer than a page goes on in the next part
          out->put("</span>");
          close_part(*out, true);
          ++part;
          f.part_first.push_back(line);
          out = open_part(line);
          out->put("<span class=\"l\"><a class=\"ln\" href=\"" + url_of(part_leaf(f.parts.back(), line_part)) +
                   "#L" + number + "\" data-n=\"\xE2\x8B\xAF\"></a>");
        }
        out->put(p);
      }
      out->put("\n</span>");
    }
    close_part(*out, false);
    return ok;
  }

  // -- the index and the names' data for the filter box --------------------

  bool write_name_data(int* chunks) {
    *chunks = 0;
    std::string data;
    auto flush = [&]() {
      if (data.empty()) return;
      data += "]);\n";
      ++*chunks;
      put_page("names-" + std::to_string(*chunks) + ".js", data);
      data.clear();
    };
    for (size_t n = 0; n < model.names.size() && ok; ++n) {
      std::string entry = "[";
      put_js_string(entry, model.names[n].name.substr(0, shown_max));
      entry += ",";
      put_js_string(entry, places[n].href);
      entry += "],\n";
      if (!data.empty() && data.size() + entry.size() > page_fill) flush();
      if (data.empty()) data = "window.branokNames = (window.branokNames || []).concat([\n";
      data += entry;
    }
    flush();
    return ok;
  }

  bool write_index(int chunks) {
    std::string s;
    page_head(s, "Listing of " + model.date, 0, "index");
    size_t total = 0;
    for (const SiteFile& f : model.files) total += f.lines.size();
    s += "<header><h1>Listing</h1>\n<p class=\"facts\">";
    s += std::to_string(model.files.size()) + (model.files.size() == 1 ? " file, " : " files, ");
    s += std::to_string(total) + (total == 1 ? " line, " : " lines, ");
    s += std::to_string(model.names.size()) + (model.names.size() == 1 ? " name" : " names");
    s += " · listed ";
    put_text_cut(s, model.date, shown_max);
    s += " · " + std::to_string(model.lines) + " numbered lines in the listing</p>\n</header>\n<main>\n";
    s += "<h2>Names</h2>\n";
    letter_bar(s, "names/", -1);
    s += "<div id=\"filter\" hidden><label for=\"filter-text\">Filter names: </label>"
         "<input id=\"filter-text\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\">"
         "<p id=\"filter-count\" class=\"facts\"></p><ul id=\"filter-list\"></ul></div>\n";
    s += "<h2>Files</h2>\n<table class=\"files\">\n<tr><th>File</th><th>Lines</th></tr>\n";
    for (size_t i = 0; i < model.files.size(); ++i) {
      std::string row = "<tr><td><a href=\"" + file_href(static_cast<int>(i), 1) + "\">";
      put_text_cut(row, model.files[i].path, shown_max);
      row += "</a></td><td class=\"n\">" + std::to_string(model.files[i].lines.size()) + "</td></tr>\n";
      if (s.size() + row.size() > page_fill) {
        s += "<tr><td>… and " + std::to_string(model.files.size() - i) + " more files</td><td></td></tr>\n";
        break;
      }
      s += row;
    }
    s += "</table>\n</main>\n";
    for (int k = 1; k <= chunks; ++k) s += "<script src=\"names-" + std::to_string(k) + ".js\"></script>\n";
    s += "<script src=\"branok.js\"></script>\n</body>\n</html>\n";
    return put_page("index.html", s);
  }

  bool run() {
    make_dir("");
    make_dir("files");
    make_dir("names");
    if (!ok) return false;
    plan_files();
    plan_names();
    put_page("branok.css", style_sheet);
    put_page("branok.js", filter_script);
    for (size_t i = 0; i < files.size() && ok; ++i) write_file(static_cast<int>(i));
    if (ok) write_names();
    int chunks = 0;
    if (ok) write_name_data(&chunks);
    if (ok) write_index(chunks);
    return ok;
  }
};

}  // namespace

}  // namespace site

bool write_site(Machine& m, const SiteModel& model, const std::string& dir, std::string* failed) {
  site::Writer w(m, model, dir, failed);
  return w.run();
}

}  // namespace branok
