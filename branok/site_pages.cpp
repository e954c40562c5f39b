// The site writer: the order of the work (the plan of every page, the list
// of the pages, the pages, the removal of what an earlier run made and
// this one does not), what every page shares (its head, the letter bar,
// the writing of its file), and the index page. Links are relative and
// nothing is loaded from outside the site's directory.
#include <algorithm>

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

PageFile::PageFile(Machine& m, std::string path, bool rewrite)
    : m_(m), path_(std::move(path)), rewrite_(rewrite) {
  fd_ = rewrite_ ? m_.file_rewrite(path_) : m_.file_create(path_);
  ok_ = fd_ >= 0;
}

PageFile::~PageFile() {
  if (fd_ >= 0) m_.file_close(fd_);
}

void PageFile::flush() {
  if (ok_ && !buf_.empty()) ok_ = m_.file_write(fd_, buf_.data(), buf_.size());
  flushed_ += buf_.size();
  buf_.clear();
}

bool PageFile::close() {
  flush();
  if (fd_ >= 0) ok_ = (rewrite_ ? m_.file_close_cut(fd_, flushed_) : m_.file_close(fd_)) && ok_;
  fd_ = -1;
  return ok_;
}

Writer::Writer(Machine& machine, const SiteModel& mo, const std::string& d, std::string* f)
    : m(machine), model(mo), dir(d), failed(f) {}

bool Writer::fail(const std::string& path) {
  if (ok) *failed = path;
  ok = false;
  return false;
}

std::string Writer::site_path(const std::string& relative) const {
  if (dir.empty()) return relative;
  return dir.back() == '/' ? dir + relative : dir + "/" + relative;
}

bool Writer::make_dir(const std::string& relative) {
  if (!ok) return false;
  if (!made_dirs.insert(relative).second) return true;
  std::string path = relative.empty() ? dir : site_path(relative);
  return m.make_directory(path) || fail(path);
}

// A page of an earlier run is written over and cut at its new end, never
// emptied first: a file system may write an emptied file out to disk at
// once when it is closed. What has another name as well (a link) is
// removed instead, so that the other name keeps its text.
std::unique_ptr<PageFile> Writer::open_page(const std::string& relative) {
  made.push_back(relative);
  return std::make_unique<PageFile>(m, site_path(relative), true);
}

bool Writer::close_page(PageFile& page) { return page.close() || fail(page.path()); }

bool Writer::put_page(const std::string& relative, const std::string& text) {
  if (!ok) return false;
  std::unique_ptr<PageFile> page = open_page(relative);
  page->put(text);
  return close_page(*page);
}

void Writer::page_head(std::string& s, std::string_view title, int depth, const char* kind) {
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "script-src 'self'; style-src 'self'; img-src 'self'\">\n<title>";
  put_text_cut(s, title, shown_max);
  s += "</title>\n<link rel=\"stylesheet\" href=\"";
  for (int i = 0; i < depth; ++i) s += "../";
  s += "branok.css\">\n</head>\n<body class=\"";
  s += kind;
  s += "\">\n";
}

// The letters that lead to the names (prefix "" inside names/, "names/"
// from the index); here is the group of the page, or -1.
void Writer::letter_bar(std::string& s, const std::string& prefix, int here) const {
  s += "<nav class=\"letters\" aria-label=\"Names by first character\">";
  for (int g = 0; g < name_groups; ++g) {
    int page = first_page_of_group[static_cast<size_t>(g)];
    if (page < 0) continue;
    s += g == here ? "<a class=\"here\" href=\"" : "<a href=\"";
    s += prefix;
    put_url(s, name_pages[static_cast<size_t>(page)].file);
    s += "\">";
    s += name_group_label(g);
    s += "</a>";
  }
  s += "</nav>\n";
}

namespace {

// The path a file's page mirrors: from the start-up directory on where the
// file lies under it.
std::string mirrored_path(const std::string& path, std::string start) {
  while (!start.empty() && start.back() == '/') start.pop_back();
  if (start.empty() || path.size() <= start.size() + 1 || path.compare(0, start.size(), start) != 0 ||
      path[start.size()] != '/')
    return path;
  return path.substr(start.size() + 1);
}

}  // namespace

// The references by file, each file's by line and column, and by name,
// each name's in the order of the listing; a reference to a file or a name
// that is not there is left out.
void Writer::order_refs() {
  const std::vector<SiteRef>& all = model.refs;
  size_t file_count = model.files.size(), names = model.names.size();
  auto valid = [&](const SiteRef& r) {
    return r.file >= 0 && static_cast<size_t>(r.file) < file_count && r.name >= 0 &&
           static_cast<size_t>(r.name) < names;
  };
  std::vector<size_t> file_first(file_count + 1, 0);
  name_first.assign(names + 1, 0);
  for (const SiteRef& r : all) {
    if (!valid(r)) continue;
    file_first[static_cast<size_t>(r.file) + 1]++;
    name_first[static_cast<size_t>(r.name) + 1]++;
  }
  for (size_t f = 0; f < file_count; ++f) file_first[f + 1] += file_first[f];
  for (size_t n = 0; n < names; ++n) name_first[n + 1] += name_first[n];
  by_file.resize(file_first[file_count]);
  by_name.resize(name_first[names]);
  std::vector<size_t> next(file_first.begin(), file_first.end() - 1);
  for (size_t k = 0; k < all.size(); ++k)
    if (valid(all[k])) by_file[next[static_cast<size_t>(all[k].file)]++] = static_cast<unsigned>(k);
  files.resize(file_count);
  auto by_place = [&](unsigned a, unsigned b) {
    return all[a].line != all[b].line ? all[a].line < all[b].line : all[a].column < all[b].column;
  };
  for (size_t f = 0; f < file_count; ++f) {
    files[f].first_ref = file_first[f];
    files[f].end_ref = file_first[f + 1];
    auto from = by_file.begin() + static_cast<std::ptrdiff_t>(file_first[f]);
    auto to = by_file.begin() + static_cast<std::ptrdiff_t>(file_first[f + 1]);
    if (!std::is_sorted(from, to, by_place)) std::stable_sort(from, to, by_place);
  }
  next.assign(name_first.begin(), name_first.end() - 1);
  for (unsigned k : by_file) {
    const SiteRef& r = all[k];
    by_name[next[static_cast<size_t>(r.name)]++] = {r.file, r.line, r.scope, r.role};
  }
}

void Writer::plan_files() {
  std::set<std::string> taken;
  for (size_t i = 0; i < model.files.size(); ++i) {
    FilePlan& f = files[i];
    f.parts = file_page_components(mirrored_path(model.files[i].path, model.start_dir), static_cast<int>(i));
    std::string key;
    for (const std::string& p : f.parts) key += "/" + p;
    if (!taken.insert(key).second) {  // the same path listed twice
      std::string& leaf = f.parts.back();
      leaf = leaf.substr(0, leaf.size() - 5) + "~n" + std::to_string(i) + ".html";
    }
    f.depth = static_cast<int>(f.parts.size()) - 1;
    for (int k = 0; k < f.depth; ++k) f.up += "../";
    for (size_t k = 0; k + 1 < f.parts.size(); ++k) {
      put_url(f.url_dir, f.parts[k]);
      f.url_dir += '/';
    }
    const std::string& leaf = f.parts.back();
    put_url(f.url_stem, std::string_view(leaf).substr(0, leaf.size() - 5));
    put_text_cut(f.path_text, model.files[i].path, shown_max);
    f.href = f.url_dir + f.url_stem + ".html";
  }
}

bool Writer::write_index() {
  std::string s;
  page_head(s, "Listing of " + model.date, 0, "index");
  size_t total = 0;
  for (const SiteFile& f : model.files) total += f.line_count();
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
  std::string row;
  for (size_t i = 0; i < model.files.size(); ++i) {
    row = "<tr><td><a href=\"" + files[i].href + "\">" + files[i].path_text + "</a></td><td class=\"n\">";
    put_number(row, static_cast<long long>(model.files[i].line_count()));
    row += "</td></tr>\n";
    if (s.size() + row.size() > page_fill) {
      s += "<tr><td>… and " + std::to_string(model.files.size() - i) + " more files</td><td></td></tr>\n";
      break;
    }
    s += row;
  }
  s += "</table>\n</main>\n";
  for (int k = 1; k <= name_data_chunks; ++k) s += "<script src=\"names-" + std::to_string(k) + ".js\"></script>\n";
  s += "<script src=\"branok.js\"></script>\n</body>\n</html>\n";
  return put_page("index.html", s);
}

// The plan first, so that the list of the pages names every page before
// any is written: a run that fails on the way leaves no page that a later
// run does not know of.
bool Writer::run() {
  make_dir("");
  make_dir("files");
  make_dir("names");
  if (!ok) return false;
  read_manifest();
  refs = model.refs.data();
  order_refs();
  plan_files();
  plan_names();
  std::vector<std::string> name_data;
  make_name_data(&name_data);
  name_data_chunks = static_cast<int>(name_data.size());

  std::vector<std::string> pages = known;
  for (const char* fixed : {"index.html", "branok.css", "branok.js"}) pages.push_back(fixed);
  for (int k = 1; k <= name_data_chunks; ++k) pages.push_back("names-" + std::to_string(k) + ".js");
  for (const NamePage& p : name_pages) pages.push_back("names/" + p.file);
  for (const FilePlan& f : files) {
    std::string page;
    for (const std::string& part : f.parts) page += (page.empty() ? "" : "/") + part;
    pages.push_back(page);
  }
  if (!write_manifest(pages)) return false;

  put_page("branok.css", style_sheet);
  put_page("branok.js", filter_script);
  if (!write_pages_alongside()) {
    for (size_t i = 0; i < files.size() && ok; ++i) write_file(static_cast<int>(i));
    if (ok) write_names();
  }
  for (size_t k = 0; k < name_data.size() && ok; ++k) put_page("names-" + std::to_string(k + 1) + ".js", name_data[k]);
  if (ok) write_index();
  if (!ok) return false;
  remove_stale();
  return write_manifest(made);
}

}  // namespace site

bool write_site(Machine& m, const SiteModel& model, const std::string& dir, std::string* failed) {
  site::Writer w(m, model, dir, failed);
  return w.run();
}

}  // namespace branok
