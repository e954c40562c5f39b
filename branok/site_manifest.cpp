// The list of a site's pages, a file in the site's directory: written
// before any page (the pages an earlier run there made, and those this run
// is about to make) and again once every page is made (this run's alone).
// The pages of the earlier run that this one did not make are removed, with
// the directories of the file pages that this leaves empty; nothing else
// is: a line of the list counts only when it names a page this writer could
// have made, inside the site's directory.
#include <algorithm>

#include "site_parts.h"

namespace branok {
namespace site {

namespace {

const char* const manifest_head = "branok web listing: the pages of this directory, one a line\n";

// The list is a small file; one far larger is none of ours.
constexpr size_t manifest_max = 256u << 20;

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether path (relative to the site's directory) is a name the writer
// gives a page: the fixed files, names-N.js, names/X.html and
// files/.../X.html, with no empty, "." or ".." component and no control byte.
bool is_page_name(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t slash = path.find('/', pos);
    parts.push_back(path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  for (const std::string& p : parts) {
    if (p.empty() || p == "." || p == "..") return false;
    for (char ch : p) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
    }
  }
  if (parts.size() == 1) {
    const std::string& p = parts[0];
    if (p == "index.html" || p == "branok.css" || p == "branok.js") return true;
    return p.size() > 9 && p.compare(0, 6, "names-") == 0 && ends_with(p, ".js") &&
           all_digits(p.substr(6, p.size() - 9));
  }
  if (!ends_with(parts.back(), ".html")) return false;
  if (parts[0] == "names") return parts.size() == 2;
  return parts[0] == "files";
}

// Whether the page's last component names a part after the first: "~p"
// and digits before ".html", the tilde not one of a doubled pair.
bool is_later_part(const std::string& page) {
  size_t end = page.size() - 5;
  size_t digits = end;
  while (digits > 0 && page[digits - 1] >= '0' && page[digits - 1] <= '9') --digits;
  if (digits == end || digits < 2 || page[digits - 1] != 'p') return false;
  size_t tildes = 0;
  for (size_t k = digits - 1; k > 0 && page[k - 1] == '~'; --k) ++tildes;
  return tildes % 2 == 1;
}

bool read_all(Machine& m, const std::string& path, std::string* text) {
  FileId id;
  bool missing = false;
  int fd = m.input_open(path, &id, &missing);
  if (fd < 0) return false;
  unsigned char buf[65536];
  bool ok = true;
  for (;;) {
    long n = m.input_read(fd, buf, sizeof buf);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    if (text->size() > manifest_max) {
      ok = false;
      break;
    }
  }
  m.input_close(fd);
  return ok;
}

}  // namespace

void Writer::read_manifest() {
  std::string text;
  if (!read_all(m, site_path(site_manifest), &text)) return;
  size_t head = std::char_traits<char>::length(manifest_head);
  if (text.compare(0, head, manifest_head) != 0) return;
  for (size_t pos = head; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // a list cut short: its last line may be cut too
    std::string page = text.substr(pos, end - pos);
    if (is_page_name(page)) known.push_back(std::move(page));
    pos = end + 1;
  }
}

bool Writer::write_manifest(const std::vector<std::string>& pages) {
  if (!ok) return false;
  std::string text = manifest_head;
  std::set<std::string> seen;
  for (const std::string& page : pages)
    if (seen.insert(page).second) text += page + "\n";
  PageFile list(m, site_path(site_manifest));
  list.put(text);
  return close_page(list);
}

void Writer::remove_stale() {
  std::set<std::string> now(made.begin(), made.end());
  std::set<std::string> dirs;
  auto remove = [&](const std::string& page) {
    if (now.count(page) || !m.remove_file(site_path(page))) return;
    for (size_t slash = page.rfind('/'); slash != std::string::npos && slash > 5; slash = page.rfind('/', slash - 1))
      dirs.insert(page.substr(0, slash));  // files/a/b for files/a/b/c.html, then files/a
  };
  for (const std::string& page : known) remove(page);
  // The later parts of a page, also those of a run that ended before its
  // list was written again, beyond the parts this run made.
  std::set<std::string> bases(known.begin(), known.end());
  bases.insert(made.begin(), made.end());
  for (const std::string& page : bases) {
    if (!ends_with(page, ".html") || is_later_part(page)) continue;
    std::string stem = page.substr(0, page.size() - 5);
    for (int k = 2;; ++k) {
      std::string part = stem + "~p" + std::to_string(k) + ".html";
      if (now.count(part)) continue;
      if (!m.path_exists(site_path(part))) break;
      remove(part);
    }
  }
  // The deepest first, so that a directory emptied of directories goes too.
  std::vector<std::string> order(dirs.begin(), dirs.end());
  std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
    size_t da = std::count(a.begin(), a.end(), '/'), db = std::count(b.begin(), b.end(), '/');
    return da != db ? da > db : a < b;
  });
  for (const std::string& d : order)
    if (!made_dirs.count(d)) m.remove_empty_directory(site_path(d));
}

}  // namespace site
}  // namespace branok
