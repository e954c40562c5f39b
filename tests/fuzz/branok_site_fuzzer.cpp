// Fuzzes the web site of -c -h with sources and file names of the fuzzer's
// choosing.  The first byte picks the flags: bit 0 -r, bit 1 -i (with a
// header A.H beside, and a header B.H that includes A.H), bit 2 a list file
// (-o), bit 3 the export too (-x); the rest is up to three files, each a
// name and its bytes, parted by NUL bytes (a name may hold any other byte,
// a slash or ".." too; a backslash becomes a slash, as the lister reads
// it, and one that begins with '-' or '@' or a drive gets a '_' before
// it).  One input in 16,384 (by a hash of its bytes) is a large run: its
// first source followed by 80,000 names of one letter and comments of
// 480,000 ampersands, on lines of their own or all on one line, so that the
// file's page and the name's entry each pass the size of a page and go on
// in parts (a line, too, in the second form).
// Every run ends with status 0 (or 1 where a source stands in the site's
// place, 8 where one or its directory stands in a page's) and changes none
// of its inputs.  Every page
// and script of the site is no larger than the limit, valid UTF-8 without
// control bytes, and well formed: tags of a known set, balanced, with
// attributes of a known set in double quotes, none an event handler, no
// ':' in any value (so no javascript: and no address outside the site), no
// raw '<', '>' or stray '&' in text, and no script but the site's own,
// empty elements that load branok.js and names-N.js.  Every link and
// script leads, relatively, to a page of the site that exists and to an
// anchor that the page holds, and so does every link of the filter's name
// data.  The index counts the files, lines and names that the pages hold;
// every file page shows its source's text (its printable ASCII byte for
// byte, the rest as the page may show it), every name it links is the name
// of the entry it leads to, and every reference of an entry leads to a
// line that holds the name; with the export (of files whose paths hold no
// line end or colon), the site holds as many names as it, and a reference
// for each of its lines.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "site.h"

namespace {

const std::string a_h = "int a_h;\n";
const std::string b_h = "#include \"A.H\"\nint b_h;\n";

// ------------------------------------------------------------ the pages

// The pages under a directory, by path; the inputs of the run are none.
void pages_under(const fake::Node& dir, const std::string& path, const std::set<const fake::Node*>& inputs,
                 std::map<std::string, std::string>* pages) {
  for (const auto& e : dir.entries) {
    std::string p = path + "/" + e.first;
    if (e.second->is_dir) pages_under(*e.second, p, inputs, pages);
    else if (!inputs.count(e.second.get())) (*pages)[p] = e.second->data;
  }
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Valid UTF-8 with no control byte but the line end and the tab.
bool clean_utf8(const std::string& s, std::string* why) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
        *why = "a control byte " + std::to_string(c);
        return false;
      }
      ++i;
      continue;
    }
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      *why = "a byte that is not UTF-8";
      return false;
    }
    for (size_t k = 1; k < len; ++k)
      if (!is_continuation(static_cast<unsigned char>(s[i + k]))) {
        *why = "a byte that is not UTF-8";
        return false;
      }
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F)) {
      *why = "an overlong or out-of-range UTF-8 form";
      return false;
    }
    if (c == 0xC2 && d < 0xA0) {
      *why = "a C1 control character";
      return false;
    }
    i += len;
  }
  return true;
}

struct Tag {
  std::string name;
  bool end = false;
  std::vector<std::pair<std::string, std::string>> attrs;
  // The value of an attribute, or null.
  const std::string* attr(const char* name) const {
    for (const auto& a : attrs)
      if (a.first == name) return &a.second;
    return nullptr;
  }
  size_t at = 0, after = 0;  // where it begins in the page, and after its '>'
};

const std::set<std::string> known_tags = {"html", "head", "meta",  "title", "link",  "body",  "header",
                                          "nav",  "h1",   "h2",    "h3",    "p",     "main",  "pre",
                                          "code", "span", "a",     "section", "table", "tr",  "th",
                                          "td",   "div",  "label", "input", "ul",    "li",    "script", "i"};
const std::set<std::string> void_tags = {"meta", "link", "input"};
const std::set<std::string> known_attrs = {"lang",  "charset", "name",       "content", "http-equiv", "rel",
                                           "href",  "class",   "id",         "title",   "data-n",     "aria-label",
                                           "hidden", "for",    "type",       "autocomplete", "spellcheck", "src"};

bool name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The page's tags, or what is wrong with it.
std::string read_tags(const std::string& page, std::vector<Tag>* tags) {
  const std::string doctype = "<!DOCTYPE html>\n";
  if (!fuzz::text_at(page, 0, doctype)) return "no doctype";
  std::vector<std::string> open;
  size_t i = doctype.size();
  while (i < page.size()) {
    char c = page[i];
    if (c == '>') return "a '>' in text at " + std::to_string(i);
    if (c == '&') {
      static const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
      bool known = false;
      for (const char* e : entities) known = known || fuzz::text_at(page, i, e);
      if (!known) return "a stray '&' at " + std::to_string(i);
      ++i;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    Tag t;
    t.at = i++;
    if (i < page.size() && page[i] == '/') {
      t.end = true;
      ++i;
    }
    while (i < page.size() && name_byte(page[i])) t.name += page[i++];
    if (!known_tags.count(t.name)) return "an unknown tag <" + t.name + " at " + std::to_string(t.at);
    for (;;) {
      if (i >= page.size()) return "a tag left open";
      if (page[i] == '>') break;
      if (page[i] != ' ' || t.end) return "a tag of another form at " + std::to_string(t.at);
      ++i;
      std::string attr;
      while (i < page.size() && name_byte(page[i])) attr += page[i++];
      if (!known_attrs.count(attr)) return "an unknown attribute " + attr + " at " + std::to_string(t.at);
      if (fuzz::text_at(attr, 0, "on")) return "an event handler at " + std::to_string(t.at);
      std::string value;
      if (fuzz::text_at(page, i, "=\"")) {
        i += 2;
        while (i < page.size() && page[i] != '"') {
          if (page[i] == '<' || page[i] == '>') return "a '<' or '>' in an attribute at " + std::to_string(t.at);
          value += page[i++];
        }
        if (i >= page.size()) return "an attribute left open";
        ++i;
      }
      if (value.find(':') != std::string::npos) return "a ':' in an attribute at " + std::to_string(t.at);
      if (t.attr(attr.c_str())) return "an attribute twice at " + std::to_string(t.at);
      t.attrs.emplace_back(attr, value);
    }
    t.after = ++i;
    if (t.end) {
      if (open.empty() || open.back() != t.name) return "</" + t.name + "> closes nothing open at " + std::to_string(t.at);
      open.pop_back();
    } else if (!void_tags.count(t.name)) {
      open.push_back(t.name);
    }
    if (!t.end && t.name == "script") {  // the site's own scripts, loaded empty
      const std::string src = t.attr("src") ? *t.attr("src") : "";
      bool own = src == "branok.js";
      if (fuzz::text_at(src, 0, "names-") && fuzz::ends_with(src, ".js") && src.size() > 9) {
        own = true;
        for (size_t k = 6; k + 3 < src.size(); ++k) own = own && src[k] >= '0' && src[k] <= '9';
      }
      if (!own || t.attrs.size() != 1) return "a script of another kind at " + std::to_string(t.at);
      if (!fuzz::text_at(page, i, "</script>")) return "a script with a body at " + std::to_string(t.at);
    }
    tags->push_back(std::move(t));
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  return "";
}

// The text of page[from, to) without its tags, as it stands (escaped).
std::string text_of(const std::string& page, size_t from, size_t to) {
  std::string out;
  bool in_tag = false;
  for (size_t i = from; i < to; ++i) {
    if (page[i] == '<') in_tag = true;
    else if (page[i] == '>') in_tag = false;
    else if (!in_tag) out += page[i];
  }
  return out;
}

std::string unescape(const std::string& s) {
  if (s.find('&') == std::string::npos) return s;
  static const struct {
    const char* text;
    size_t len;
    char c;
  } entities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&#39;", 5, '\''}};
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    bool done = false;
    if (s[i] == '&')
      for (const auto& e : entities)
        if (!done && fuzz::text_at(s, i, e.text)) {
          out += e.c;
          i += e.len - 1;
          done = true;
        }
    if (!done) out += s[i];
  }
  return out;
}

// The printable ASCII bytes of a text and its line ends: what every page
// shows byte for byte, whatever it makes of the rest.
std::string printable(const std::string& s) {
  std::string out;
  for (char c : s)
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') out += c;
  return out;
}

std::string percent_decoded(const std::string& s) {
  std::string out;
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Site {
  std::string top;  // the site's directory, with a slash
  std::map<std::string, std::string> pages;
  std::map<std::string, std::vector<Tag>> tags;
  std::map<std::string, std::set<std::string>> ids;
  // The entries of the names' pages: page and id, the name as it is shown.
  std::map<std::pair<std::string, std::string>, std::string> entries;
  // The lines of the file pages: page and id, the text as it is shown.
  std::map<std::pair<std::string, std::string>, std::string> lines;
};

[[noreturn]] void fail_page(const std::string& what, const std::string& path, const Site& site) {
  auto p = site.pages.find(path);
  fuzz::fail(what + " (" + path + ")", p == site.pages.end() ? "" : p->second.substr(0, 20000));
}

// Where a link of the page at from leads: the page's path and the anchor,
// or "" when it leads outside the site.
std::string resolve(const std::string& from, const std::string& link, std::string* fragment) {
  std::string target = link;
  fragment->clear();
  size_t hash = target.find('#');
  if (hash != std::string::npos) {
    *fragment = percent_decoded(target.substr(hash + 1));
    target.erase(hash);
  }
  if (target.empty()) return from;
  if (target[0] == '/') return "";
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= from.size()) {
    size_t slash = from.find('/', pos);
    if (slash == std::string::npos) break;
    parts.push_back(from.substr(pos, slash - pos));
    pos = slash + 1;
  }
  std::string rest = percent_decoded(target);
  pos = 0;
  while (pos <= rest.size()) {
    size_t slash = rest.find('/', pos);
    std::string part = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (part == "..") {
      if (parts.size() <= 1) return "";
      parts.pop_back();
    } else if (part != "." && !part.empty()) {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  std::string path;
  for (size_t k = 0; k < parts.size(); ++k) path += (k ? "/" : "") + parts[k];
  return path;
}

void check_pages(Site& site) {
  for (const char* fixed : {"index.html", "branok.css", "branok.js"})
    if (!site.pages.count(site.top + fixed)) fuzz::fail(std::string("no ") + fixed, "");
  for (const auto& page : site.pages) {
    const std::string& path = page.first;
    const std::string& text = page.second;
    if (text.size() > branok::site_page_limit) fail_page("a page over the size limit", path, site);
    std::string why;
    if (!clean_utf8(text, &why)) fail_page("a page with " + why, path, site);
    if (!fuzz::ends_with(path, ".html")) continue;
    std::vector<Tag>& tags = site.tags[path];
    std::string wrong = read_tags(text, &tags);
    if (!wrong.empty()) fail_page("a page of another form: " + wrong, path, site);
    for (size_t k = 0; k < tags.size(); ++k) {
      const Tag& t = tags[k];
      if (const std::string* id = t.attr("id")) {
        std::string plain = unescape(*id);
        if (!site.ids[path].insert(plain).second) fail_page("an id twice: " + plain, path, site);
        if (t.name == "section") {  // an entry of the names: its name is the code of its heading
          size_t code = fuzz::find_text(text, "<code>", t.after), close = fuzz::find_text(text, "</code>", code);
          if (code == std::string::npos || close == std::string::npos) fail_page("an entry without its name", path, site);
          site.entries[{path, plain}] = text.substr(code + 6, close - code - 6);
        } else if (t.name == "span" && plain.size() > 1 && plain[0] == 'L') {  // a line
          // (a line cut at the end of a part has no line end there)
          size_t end = fuzz::find_text(text, "</span>", t.after);
          if (end == std::string::npos) fail_page("a line without its end", path, site);
          std::string line = text_of(text, t.after, end);
          if (!line.empty() && line.back() == '\n') line.pop_back();
          site.lines[{path, plain}] = line;
        }
      }
    }
  }
}

// Every link and script of a page leads to a page of the site and an
// anchor it holds.
void check_links(const Site& site) {
  for (const auto& page : site.tags) {
    for (const Tag& t : page.second) {
      for (const char* attr : {"href", "src"}) {
        const std::string* value = t.attr(attr);
        if (!value) continue;
        std::string fragment;
        std::string target = resolve(page.first, unescape(*value), &fragment);
        if (target.empty() || !fuzz::text_at(target, 0, site.top))
          fail_page("a link outside the site: " + *value, page.first, site);
        if (!site.pages.count(target)) fail_page("a link to a missing page " + target, page.first, site);
        if (fragment.empty()) continue;
        auto ids = site.ids.find(target);
        if (ids == site.ids.end() || !ids->second.count(fragment))
          fail_page("a link to a missing anchor " + fragment + " of " + target, page.first, site);
      }
    }
  }
}

// The filter's name data: one list of names and where they lead.
void check_name_data(const Site& site, size_t* names) {
  *names = 0;
  const std::string head = "window.branokNames = (window.branokNames || []).concat([\n", tail = "]);\n";
  for (const auto& page : site.pages) {
    if (!fuzz::text_at(page.first, site.top.size(), "names-") || !fuzz::ends_with(page.first, ".js")) continue;
    const std::string& s = page.second;
    if (!fuzz::text_at(s, 0, head) || !fuzz::ends_with(s, tail)) fail_page("name data of another form", page.first, site);
    size_t i = head.size();
    while (i < s.size() - tail.size()) {
      std::string fields[2];
      for (int f = 0; f < 2; ++f) {
        if (!fuzz::text_at(s, i, f == 0 ? "[\"" : ",\"")) fail_page("a name entry of another form", page.first, site);
        i += 2;
        while (i < s.size() && s[i] != '"') {
          char c = s[i];
          if (c == '<' || c == '>' || c == '&' || c == '\'' || c == '\n') fail_page("a raw character in a name", page.first, site);
          if (c == '\\' && !fuzz::text_at(s, i, "\\u00")) fail_page("an escape of another kind", page.first, site);
          fields[f] += c;
          ++i;
        }
        ++i;
      }
      if (!fuzz::text_at(s, i, "],\n")) fail_page("a name entry of another form", page.first, site);
      i += 3;
      ++*names;
      std::string fragment;
      std::string target = resolve(site.top + "index.html", fields[1], &fragment);
      if (fields[1].find(':') != std::string::npos || target.empty() || !site.pages.count(target) ||
          !site.ids.count(target) || !site.ids.at(target).count(fragment))
        fail_page("a name that leads nowhere: " + fields[1], page.first, site);
    }
  }
}

// A number of the index's facts: "N files", "N lines", "N names".
long long fact(const std::string& index, const std::string& word) {
  size_t facts = fuzz::find_text(index, "<p class=\"facts\">");
  size_t at = fuzz::find_text(index, " " + word, facts);
  if (facts == std::string::npos || at == std::string::npos) fuzz::fail("the index without its " + word, index);
  size_t start = at;
  while (start > 0 && index[start - 1] >= '0' && index[start - 1] <= '9') --start;
  return std::stoll(index.substr(start, at - start));
}

// The names and the references of the names' pages (a definition's
// reference stands twice, among the definitions too, and counts once) are
// the export's: as many names, and a reference for each of its lines.
void check_against_export(const Site& site, const std::string& refs) {
  std::set<std::string> names;
  size_t lines = 0;
  for (size_t from = 0; from < refs.size();) {
    size_t end = refs.find('\n', from);
    std::string line = refs.substr(from, end - from);
    from = end == std::string::npos ? refs.size() : end + 1;
    size_t c1 = line.find(':'), c2 = line.find(':', c1 + 1), c3 = line.find(':', c2 + 1);
    if (c3 == std::string::npos) fuzz::fail("an export line of another form: " + line, refs);
    names.insert(line.substr(c3 + 2, line.find(' ', c3 + 2) - c3 - 2));
    ++lines;
  }
  size_t entries = 0, items = 0;
  for (const auto& e : site.entries) entries += !e.first.second.empty();
  for (const auto& page : site.tags) {
    if (!fuzz::text_at(page.first, site.top.size(), "names/")) continue;
    bool in_defs = false;
    for (const Tag& t : page.second) {
      if (t.name == "ul") in_defs = !t.end && t.attr("class") && *t.attr("class") == "refs defs";
      if (t.name == "li" && !t.end && !in_defs) ++items;
    }
  }
  if (entries != names.size()) fuzz::fail("the site holds other names than the export", refs);
  if (items != lines) fuzz::fail("the site holds other references than the export", refs);
}

// What the pages say of each other: the index's counts, the links of the
// names to their entries and of the references to their lines, and the
// text of every file page.
void check_content(const Site& site, const std::vector<std::string>& sources) {
  const std::string& index = site.pages.at(site.top + "index.html");
  long long files = 0, lines = 0;
  std::multiset<std::string> shown;
  for (const auto& page : site.pages) {
    if (!fuzz::text_at(page.first, site.top.size(), "files/")) continue;
    const std::string& text = page.second;
    bool first_part = fuzz::find_text(text, " · part ") == std::string::npos;
    files += first_part;
    size_t code = fuzz::find_text(text, "<pre class=\"src\"><code>"), end = fuzz::find_text(text, "</code></pre>");
    if (code == std::string::npos || end == std::string::npos) fail_page("a file page without its listing", page.first, site);
    lines += static_cast<long long>(fuzz::count_text(text.substr(code, end - code), "<span id=\"L"));
    if (first_part && fuzz::find_text(text, ">Next part</a>") == std::string::npos)
      shown.insert(printable(unescape(text_of(text, code, end))));
  }
  if (fact(index, files == 1 ? "file," : "files,") != files) fuzz::fail("the index counts other files than the pages", index);
  if (fact(index, lines == 1 ? "line," : "lines,") != lines) fuzz::fail("the index counts other lines than the pages", index);
  size_t entries = 0;
  for (const auto& e : site.entries) entries += !e.first.second.empty();
  if (fact(index, entries == 1 ? "name" : "names") != static_cast<long long>(entries))
    fuzz::fail("the index counts other names than the entries", index);
  size_t data_names = 0;
  check_name_data(site, &data_names);
  if (data_names != entries) fuzz::fail("the filter holds other names than the entries", index);
  // Each source (but a large one, whose page is in parts) shows its text.
  for (const std::string& s : sources) {
    std::string want = printable(s);
    if (!s.empty() && s.back() != '\n') want += '\n';
    if (s.size() < 100000 && !shown.count(want))
      fuzz::fail("a source whose text no file page shows", want);
  }
  // The links between the names and the lines.
  for (const auto& page : site.tags) {
    bool file_page = fuzz::text_at(page.first, site.top.size(), "files/");
    bool names_page = fuzz::text_at(page.first, site.top.size(), "names/");
    const std::string& text = site.pages.at(page.first);
    std::string entry_name;  // on a names page: the entry that the tags are in
    for (const Tag& t : page.second) {
      if (t.name == "section" && !t.end) {
        size_t code = fuzz::find_text(text, "<code>", t.after), close = fuzz::find_text(text, "</code>", code);
        entry_name = text.substr(code + 6, close - code - 6);
      }
      if (t.name != "a" || t.end || !t.attr("href")) continue;
      std::string fragment;
      std::string target = resolve(page.first, unescape(*t.attr("href")), &fragment);
      size_t close = fuzz::find_text(text, "</a>", t.after);
      std::string link_text = text.substr(t.after, close - t.after);
      bool to_entry = fuzz::text_at(target, site.top.size(), "names/") && !fragment.empty();
      bool to_line = fuzz::text_at(target, site.top.size(), "files/") && fragment.size() > 1 && fragment[0] == 'L';
      if ((file_page || names_page) && to_entry && link_text.find('<') == std::string::npos) {
        auto e = site.entries.find({target, fragment});
        if (e == site.entries.end()) fail_page("a name that leads to no entry", page.first, site);
        if (e->second != link_text) fail_page("the name " + link_text + " leads to the entry of " + e->second, page.first, site);
      }
      if (names_page && to_line && !entry_name.empty()) {
        auto l = site.lines.find({target, fragment});
        if (l == site.lines.end()) fail_page("a reference to no line", page.first, site);
        if (fuzz::find_text(l->second, entry_name) != std::string::npos) continue;
        // A name may go on across a splice into the lines after.
        std::string held = l->second;
        for (long next = std::stol(fragment.substr(1)) + 1; fuzz::ends_with(held, "\\"); ++next) {
          auto more = site.lines.find({target, "L" + std::to_string(next)});
          if (more == site.lines.end()) break;
          held = held.substr(0, held.size() - 1) + more->second;
        }
        if (fuzz::find_text(held, entry_name) == std::string::npos)
          fail_page("a reference of " + entry_name + " to a line without it: " + l->second.substr(0, 200), page.first, site);
      }
    }
  }
}

uint64_t hash_of(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  int mode = data[0];
  bool large = hash_of(data, size) % 16384 == 0;
  std::vector<std::pair<std::string, std::string>> given;
  {
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t pos = 0;
    while (given.size() < 3 && pos <= rest.size()) {
      size_t nul = rest.find('\0', pos);
      std::string name = rest.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos);
      if (nul == std::string::npos) break;
      pos = nul + 1;
      size_t end = rest.find('\0', pos);
      std::string bytes = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? rest.size() + 1 : end + 1;
      if (name.empty()) name = "T.C";
      // The lister reads a backslash as a slash and drops a drive.
      for (char& c : name)
        if (c == '\\') c = '/';
      if (name[0] == '-' || name[0] == '@' || (name.size() > 1 && name[1] == ':')) name = "_" + name;
      given.push_back({name, bytes});
    }
  }
  if (given.empty()) return 0;
  if (large) {  // names of one letter and ampersands: pages larger than the limit from a source that is not
    std::string block;
    bool one_line = (hash_of(data, size) >> 20) & 1;
    const std::string amps = "/* " + std::string(200, '&') + " */";
    for (int k = 1; k <= 80000; ++k) {
      block += "a ";
      if (k % 100 == 0) block += one_line ? amps + amps + amps : "\n" + amps + "\n" + amps + "\n" + amps + "\n";
    }
    given[0].second += "\n" + block + "\n";
  }

  fuzz::FuzzMachine m({{"A.H", a_h}, {"B.H", b_h}});
  std::vector<std::string> names;
  for (const auto& g : given) {
    fake::Node* added = m.add_file(g.first, g.second);
    if (added && m.find(g.first) == added) names.push_back(g.first);
  }
  if (names.empty()) return 0;
  // What every input holds before the run, by path.
  std::map<std::string, std::string> before{{"A.H", a_h}, {"B.H", b_h}};
  std::set<const fake::Node*> inputs{m.find("A.H"), m.find("B.H")};
  for (const std::string& n : names) {
    before[n] = m.read(n);
    inputs.insert(m.find(n));
  }

  std::vector<std::string> args{"-c", "-h", "site"};
  if (mode & 1) args.push_back("-r");
  if (mode & 2) args.push_back("-i");
  if (mode & 4) args.insert(args.end(), {"-o", "out.lst"});
  // (not in a large run: its export repeats the long line for each name)
  if ((mode & 8) && !large) args.insert(args.end(), {"-x", "refs.txt"});
  args.push_back("--");
  args.insert(args.end(), names.begin(), names.end());

  int status = fuzz::run_lister(args, m);
  fuzz::check_common(status, m);
  const fake::Node* dir = m.find("site");
  if (status == 1 && dir && !dir->is_dir &&
      fuzz::find_text(m.console, "\nUnable to create BRANOK web site directory - site\n") != std::string::npos)
    return 0;  // a source of that name stands where the site would
  const std::string refused = "\nWrite error on BRANOK web page - ";
  size_t at = fuzz::find_text(m.console, refused);
  if (status == 8 && at != std::string::npos) {  // no page over a source, nor where a source's directory is
    size_t end = m.console.find('\n', at + refused.size());
    const fake::Node* page = m.find(m.console.substr(at + refused.size(), end - at - refused.size()));
    if (!page || (!inputs.count(page) && !page->is_dir)) fuzz::fail("a page that could not be written", m.console);
    for (const auto& b : before)
      if (m.read(b.first) != b.second) fuzz::fail("the run changed its input " + b.first, m.console);
    return 0;
  }
  if (status != 0) fuzz::fail("status " + std::to_string(status) + " with -c -h", m.console);
  for (const auto& b : before)
    if (m.read(b.first) != b.second) fuzz::fail("the run changed its input " + b.first, m.console);

  Site site;
  site.top = std::string(fuzz::work_dir) + "/site/";
  if (!dir || !dir->is_dir) fuzz::fail("no site directory", m.console);
  pages_under(*dir, std::string(fuzz::work_dir) + "/site", inputs, &site.pages);
  check_pages(site);
  check_links(site);
  std::vector<std::string> sources;
  for (const std::string& n : names) sources.push_back(fuzz::text_mode(before[n]));
  check_content(site, sources);
  // (a path with a line end or a colon makes export lines that no colon tells apart)
  bool plain_paths = true;
  for (const std::string& n : names) plain_paths = plain_paths && n.find_first_of("\n:") == std::string::npos;
  if ((mode & 8) && !large && plain_paths) check_against_export(site, m.read("refs.txt"));
  return 0;
}
