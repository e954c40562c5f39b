// Fuzzes the web site of -c -h with sources and file names of the fuzzer's
// choosing.  The first byte picks the flags: bit 0 -r, bit 1 -i (with a
// header A.H beside, and a header B.H that includes A.H), bit 2 a list file
// (-o), bit 3 the export too (-x); the rest is up to three files, each a
// name and its bytes, parted by NUL bytes (a name may hold any other byte,
// a slash or ".." too; a backslash becomes a slash, as the lister reads
// it, and one that begins with '-' or '@' or a drive gets a '_' before
// it).  One input in 16,384 (by the high bits of a hash of its bytes) is a
// large run: its first source followed by 80,000 names of one letter and
// comments of 480,000 ampersands, on lines of their own or all on one line,
// so that the file's page and the name's entry each pass the size of a page
// and go on in parts (a line, too, in the second form).  A large run takes
// seconds, so it is never kept in the corpus (where every job of fork mode
// would run it again): the named seeds large-* hold one of each form.
// Every run ends with status 0 (or 1 where a source stands in the site's
// place, 8 where one or its directory stands in a page's) and changes none
// of its inputs.  Every page
// and script of the site is no larger than the limit, valid UTF-8 without
// control bytes, and well formed: tags of a known set, balanced (a row of
// a list closed by the next row or the list's end), with attributes of a
// known set in double quotes or unquoted of the bytes HTML allows there,
// none an event handler, no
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
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "site.h"

namespace {

const std::string a_h = "int a_h;\n";
const std::string b_h = "#include \"A.H\"\nint b_h;\n";

// ------------------------------------------------------------ the pages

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

// A tag of a page: its name and attributes stand in the page's text (the
// values as they are written, escaped); a link's target is resolved once.
struct Tag {
  std::string_view name;
  bool end = false;
  size_t first_attr = 0, attr_count = 0;  // in the page's attrs
  size_t at = 0, after = 0;               // where it begins in the page, and after its '>'
};

struct Attr {
  std::string_view name, value;
};

struct Page {
  const std::string* text = nullptr;
  std::vector<Tag> tags;
  std::vector<Attr> attrs;
  std::unordered_set<std::string> ids;
  // The entries of a names page: id and the name as it is shown; the lines
  // of a file page: id and the line's text as it is shown, without its line end.
  std::unordered_map<std::string, std::string_view> entries;
  std::unordered_map<std::string, std::string> lines;
  // The value of an attribute of a tag, or null.
  const std::string_view* attr(const Tag& t, std::string_view name) const {
    for (size_t k = t.first_attr; k < t.first_attr + t.attr_count; ++k)
      if (attrs[k].name == name) return &attrs[k].value;
    return nullptr;
  }
};

bool one_of(std::string_view word, const std::unordered_set<std::string_view>& set) { return set.count(word) != 0; }

const std::unordered_set<std::string_view> known_tags = {
    "html", "head", "meta", "title", "link", "body", "header", "nav", "h1", "h2", "h3", "p", "main", "pre", "code",
    "span", "a", "section", "table", "tr", "th", "td", "div", "label", "input", "ul", "ol", "li", "script", "i"};
const std::unordered_set<std::string_view> void_tags = {"meta", "link", "input"};
const std::unordered_set<std::string_view> known_attrs = {
    "lang", "charset", "name", "content", "http-equiv", "rel", "href", "class", "id", "title", "start", "aria-label",
    "hidden", "for", "type", "autocomplete", "spellcheck", "src"};

bool name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

bool view_at(std::string_view s, size_t pos, std::string_view what) {
  if (pos > s.size() || s.size() - pos < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (s[pos + i] != what[i]) return false;
  return true;
}

// The page's tags, in one pass, or what is wrong with it.
std::string read_tags(Page* pg) {
  const std::string& page = *pg->text;
  static const std::string doctype = "<!DOCTYPE html>\n";
  if (!fuzz::text_at(page, 0, doctype)) return "no doctype";
  std::vector<std::string_view> open;
  pg->tags.reserve(page.size() / 24);
  pg->attrs.reserve(page.size() / 32);
  size_t i = doctype.size();
  while (i < page.size()) {
    char c = page[i];
    if (c == '>') return "a '>' in text at " + std::to_string(i);
    if (c == '&') {
      static const char* const entities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
      bool known = false;
      for (const char* e : entities) known = known || view_at(page, i, e);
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
    size_t name_from = i;
    while (i < page.size() && name_byte(page[i])) ++i;
    t.name = std::string_view(page).substr(name_from, i - name_from);
    if (!one_of(t.name, known_tags)) return "an unknown tag <" + std::string(t.name) + " at " + std::to_string(t.at);
    t.first_attr = pg->attrs.size();
    for (;;) {
      if (i >= page.size()) return "a tag left open";
      if (page[i] == '>') break;
      if (page[i] != ' ' || t.end) return "a tag of another form at " + std::to_string(t.at);
      ++i;
      size_t attr_from = i;
      while (i < page.size() && name_byte(page[i])) ++i;
      std::string_view attr = std::string_view(page).substr(attr_from, i - attr_from);
      if (!one_of(attr, known_attrs)) return "an unknown attribute " + std::string(attr) + " at " + std::to_string(t.at);
      if (view_at(attr, 0, "on")) return "an event handler at " + std::to_string(t.at);
      std::string_view value;
      if (view_at(page, i, "=\"")) {
        i += 2;
        size_t value_from = i;
        while (i < page.size() && page[i] != '"') {
          if (page[i] == '<' || page[i] == '>') return "a '<' or '>' in an attribute at " + std::to_string(t.at);
          if (page[i] == ':') return "a ':' in an attribute at " + std::to_string(t.at);
          ++i;
        }
        if (i >= page.size()) return "an attribute left open";
        value = std::string_view(page).substr(value_from, i - value_from);
        ++i;
      } else if (view_at(page, i, "=")) {  // unquoted: no blank, quote, '=', '<', '>' or '`', never empty
        ++i;
        size_t value_from = i;
        while (i < page.size() && page[i] != ' ' && page[i] != '>') {
          if (std::strchr("\"'=<`\t\n\f\r", page[i])) return "an unquoted attribute of another form at " + std::to_string(t.at);
          if (page[i] == ':') return "a ':' in an attribute at " + std::to_string(t.at);
          ++i;
        }
        if (i == value_from) return "an empty unquoted attribute at " + std::to_string(t.at);
        value = std::string_view(page).substr(value_from, i - value_from);
      }
      for (size_t k = t.first_attr; k < pg->attrs.size(); ++k)
        if (pg->attrs[k].name == attr) return "an attribute twice at " + std::to_string(t.at);
      pg->attrs.push_back({attr, value});
    }
    t.attr_count = pg->attrs.size() - t.first_attr;
    t.after = ++i;
    // A row of a list needs no end tag: the next row or the list's end closes it.
    if (!open.empty() && open.back() == "li" &&
        ((!t.end && t.name == "li") || (t.end && (t.name == "ol" || t.name == "ul"))))
      open.pop_back();
    if (t.end) {
      if (open.empty() || open.back() != t.name)
        return "</" + std::string(t.name) + "> closes nothing open at " + std::to_string(t.at);
      open.pop_back();
    } else if (!one_of(t.name, void_tags)) {
      open.push_back(t.name);
    }
    if (!t.end && t.name == "script") {  // the site's own scripts, loaded empty
      const std::string_view* given = pg->attr(t, "src");
      const std::string_view src = given ? *given : std::string_view();
      bool own = src == "branok.js";
      if (view_at(src, 0, "names-") && src.size() > 9 && view_at(src, src.size() - 3, ".js")) {
        own = true;
        for (size_t k = 6; k + 3 < src.size(); ++k) own = own && src[k] >= '0' && src[k] <= '9';
      }
      if (!own || t.attr_count != 1) return "a script of another kind at " + std::to_string(t.at);
      if (!view_at(page, i, "</script>")) return "a script with a body at " + std::to_string(t.at);
    }
    pg->tags.push_back(t);
  }
  if (!open.empty()) return "<" + std::string(open.back()) + "> never closed";
  return "";
}

// The text of page[from, to) without its tags, as it stands (escaped).
std::string text_of(const std::string& page, size_t from, size_t to) {
  std::string out;
  out.reserve(to - from);
  bool in_tag = false;
  for (size_t i = from; i < to; ++i) {
    if (page[i] == '<') in_tag = true;
    else if (page[i] == '>') in_tag = false;
    else if (!in_tag) out += page[i];
  }
  return out;
}

std::string unescape(std::string_view s) {
  bool plain = true;
  for (char c : s) plain = plain && c != '&';
  if (plain) return std::string(s);
  static const struct {
    const char* text;
    size_t len;
    char c;
  } entities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&#39;", 5, '\''}};
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    bool done = false;
    if (s[i] == '&')
      for (const auto& e : entities)
        if (!done && view_at(s, i, e.text)) {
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
  out.reserve(s.size());
  for (char c : s)
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') out += c;
  return out;
}

std::string percent_decoded(const std::string& s) {
  if (s.find('%') == std::string::npos) return s;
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
  std::map<std::string, Page> pages;
  // Where the links lead: by the linking page's directory and the link's
  // path, the page's path ("" outside the site).
  std::unordered_map<std::string, std::string> resolved;
  std::string key;  // (room for a key of resolved)
};

[[noreturn]] void fail_page(const std::string& what, const std::string& path, const Site& site) {
  auto p = site.pages.find(path);
  fuzz::fail(what + " (" + path + ")", p == site.pages.end() ? "" : p->second.text->substr(0, 20000));
}

// Where a link of the page at from leads: the page's path and the anchor,
// or "" when it leads outside the site.
std::string resolve_path(const std::string& from, const std::string& target) {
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

// Where a link of the page at from leads (held by the site), with its
// anchor.
const std::string& resolve(Site& site, const std::string& from, std::string_view link, std::string* fragment) {
  size_t hash = link.find('#');
  fragment->clear();
  if (hash != std::string_view::npos) {
    fragment->assign(link.data() + hash + 1, link.size() - hash - 1);
    if (fragment->find('%') != std::string::npos) *fragment = percent_decoded(*fragment);
    link = link.substr(0, hash);
  }
  if (link.empty()) return from;
  std::string& key = site.key;
  key.assign(from, 0, from.rfind('/') + 1);
  key += '\0';
  key.append(link.data(), link.size());
  auto known = site.resolved.find(key);
  if (known != site.resolved.end()) return known->second;
  return site.resolved.emplace(key, resolve_path(from, std::string(link))).first->second;
}

// An attribute's value as it reads: the page's own bytes when it holds no
// reference to a character, else unescaped into the buffer.
std::string_view unescaped(std::string_view value, std::string* buffer) {
  if (value.find('&') == std::string_view::npos) return value;
  *buffer = unescape(value);
  return *buffer;
}

// The pages under a directory, by path; the inputs of the run are none.
void pages_under(const fake::Node& dir, const std::string& path, const std::set<const fake::Node*>& inputs,
                 std::map<std::string, Page>* pages) {
  for (const auto& e : dir.entries) {
    std::string p = path + "/" + e.first;
    if (e.second->is_dir) pages_under(*e.second, p, inputs, pages);
    else if (!inputs.count(e.second.get())) (*pages)[p].text = &e.second->data;
  }
}

void check_pages(Site& site) {
  for (const char* fixed : {"index.html", "branok.css", "branok.js"})
    if (!site.pages.count(site.top + fixed)) fuzz::fail(std::string("no ") + fixed, "");
  for (auto& entry : site.pages) {
    const std::string& path = entry.first;
    Page& page = entry.second;
    const std::string& text = *page.text;
    if (text.size() > branok::site_page_limit) fail_page("a page over the size limit", path, site);
    std::string why;
    if (!clean_utf8(text, &why)) fail_page("a page with " + why, path, site);
    if (!fuzz::ends_with(path, ".html")) continue;
    std::string wrong = read_tags(&page);
    if (!wrong.empty()) fail_page("a page of another form: " + wrong, path, site);
    // The end of the list a line stands in, found once for all its lines:
    // the first "</ol>" at or after the last line's start.
    size_t list_end = 0;
    bool list_end_known = false;
    for (const Tag& t : page.tags) {
      const std::string_view* id = page.attr(t, "id");
      if (!id) continue;
      std::string plain = unescape(*id);
      if (!page.ids.insert(plain).second) fail_page("an id twice: " + plain, path, site);
      if (t.name == "section") {  // an entry of the names: its name is the code of its heading
        size_t code = fuzz::find_text(text, "<code>", t.after), close = fuzz::find_text(text, "</code>", code);
        if (code == std::string::npos || close == std::string::npos) fail_page("an entry without its name", path, site);
        page.entries[plain] = std::string_view(text).substr(code + 6, close - code - 6);
      } else if (t.name == "li" && plain.size() > 1 && plain[0] == 'L') {  // a line
        // it ends where the next row or the list begins (a line cut at the
        // end of a part has no line end there)
        if (!list_end_known || list_end < t.after) {
          list_end = fuzz::find_text(text, "</ol>", t.after);
          list_end_known = true;
        }
        size_t end = std::min(fuzz::find_text(text, "<li", t.after), list_end);
        if (end == std::string::npos) fail_page("a line without its end", path, site);
        std::string line = text_of(text, t.after, end);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        page.lines[plain] = std::move(line);
      }
    }
  }
}

const Page* page_at(const Site& site, const std::string& path) {
  auto p = site.pages.find(path);
  return p == site.pages.end() ? nullptr : &p->second;
}

// Every link and script of a page leads to a page of the site and an
// anchor it holds.
void check_links(Site& site) {
  for (const auto& entry : site.pages) {
    const Page& page = entry.second;
    for (const Tag& t : page.tags) {
      for (const char* attr : {"href", "src"}) {
        const std::string_view* value = page.attr(t, attr);
        if (!value) continue;
        std::string fragment, buffer;
        const std::string& target = resolve(site, entry.first, unescaped(*value, &buffer), &fragment);
        if (target.empty() || !fuzz::text_at(target, 0, site.top))
          fail_page("a link outside the site: " + std::string(*value), entry.first, site);
        const Page* to = page_at(site, target);
        if (!to) fail_page("a link to a missing page " + target, entry.first, site);
        if (fragment.empty()) continue;
        if (!to->ids.count(fragment))
          fail_page("a link to a missing anchor " + fragment + " of " + target, entry.first, site);
      }
    }
  }
}

// The filter's name data: one list of names and where they lead.
void check_name_data(Site& site, size_t* names) {
  *names = 0;
  const std::string head = "window.branokNames = (window.branokNames || []).concat([\n", tail = "]);\n";
  const std::string index = site.top + "index.html";
  for (const auto& page : site.pages) {
    if (!fuzz::text_at(page.first, site.top.size(), "names-") || !fuzz::ends_with(page.first, ".js")) continue;
    const std::string& s = *page.second.text;
    if (!fuzz::text_at(s, 0, head) || !fuzz::ends_with(s, tail)) fail_page("name data of another form", page.first, site);
    size_t i = head.size();
    while (i < s.size() - tail.size()) {
      std::string fields[2];
      for (int f = 0; f < 2; ++f) {
        if (!fuzz::text_at(s, i, f == 0 ? "[\"" : ",\"")) fail_page("a name entry of another form", page.first, site);
        i += 2;
        size_t from = i;
        while (i < s.size() && s[i] != '"') {
          char c = s[i];
          if (c == '<' || c == '>' || c == '&' || c == '\'' || c == '\n') fail_page("a raw character in a name", page.first, site);
          if (c == '\\' && !fuzz::text_at(s, i, "\\u00")) fail_page("an escape of another kind", page.first, site);
          ++i;
        }
        fields[f].assign(s, from, i - from);
        ++i;
      }
      if (!fuzz::text_at(s, i, "],\n")) fail_page("a name entry of another form", page.first, site);
      i += 3;
      ++*names;
      std::string fragment;
      const std::string& target = resolve(site, index, fields[1], &fragment);
      const Page* to = target.empty() ? nullptr : page_at(site, target);
      if (fields[1].find(':') != std::string::npos || !to || !to->ids.count(fragment))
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

// The entries of the names' pages, those with an id that is not empty.
size_t entry_count(const Site& site) {
  size_t entries = 0;
  for (const auto& page : site.pages)
    for (const auto& e : page.second.entries) entries += !e.first.empty();
  return entries;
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
  size_t items = 0;
  for (const auto& entry : site.pages) {
    if (!fuzz::text_at(entry.first, site.top.size(), "names/")) continue;
    const Page& page = entry.second;
    bool in_defs = false;
    for (const Tag& t : page.tags) {
      if (t.name == "ul") in_defs = !t.end && page.attr(t, "class") && *page.attr(t, "class") == "refs defs";
      if (t.name == "li" && !t.end && !in_defs) ++items;
    }
  }
  if (entry_count(site) != names.size()) fuzz::fail("the site holds other names than the export", refs);
  if (items != lines) fuzz::fail("the site holds other references than the export", refs);
}

// The lines of a page's listing: its line anchors between from and to.
size_t line_spans(const std::string& text, size_t from, size_t to) {
  size_t n = 0;
  const std::string mark = "<li id=L";
  for (size_t p = fuzz::find_text(text, mark, from); p != std::string::npos && p + mark.size() <= to;
       p = fuzz::find_text(text, mark, p + 1))
    ++n;
  return n;
}

// The text with each run of bytes beyond ASCII made one byte 0x80.
std::string ascii_runs(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool high = static_cast<unsigned char>(c) >= 0x80;
    if (!high || out.empty() || static_cast<unsigned char>(out.back()) != 0x80) out += high ? '\x80' : c;
  }
  return out;
}

// A reference of a names page leads to a line that holds the name (which
// may go on across a splice into the lines after).
void check_reference(const Site& site, const std::string& path, const Page& to, const std::string& fragment,
                     std::string_view name) {
  auto l = to.lines.find(fragment);
  if (l == to.lines.end()) fail_page("a reference to no line", path, site);
  const std::string wanted(name);
  if (fuzz::find_text(l->second, wanted) != std::string::npos) return;
  std::string held = l->second;
  for (long next = std::stol(fragment.substr(1)) + 1; fuzz::ends_with(held, "\\"); ++next) {
    auto more = to.lines.find("L" + std::to_string(next));
    if (more == to.lines.end()) break;
    held = held.substr(0, held.size() - 1) + more->second;
  }
  // A splice may part the bytes of one UTF-8 character: the lines then show
  // each part as U+FFFD, the name shows the whole character, so across a
  // splice a run of characters beyond ASCII stands for any other.
  if (held != l->second && fuzz::find_text(ascii_runs(held), ascii_runs(wanted)) != std::string::npos) return;
  if (fuzz::find_text(held, wanted) == std::string::npos)
    fail_page("a reference of " + wanted + " to a line without it: " + l->second.substr(0, 200), path, site);
}

// What the pages say of each other: the index's counts, the links of the
// names to their entries and of the references to their lines, and the
// text of every file page.
void check_content(Site& site, const std::vector<std::string>& sources) {
  const std::string& index = *site.pages.at(site.top + "index.html").text;
  long long files = 0, lines = 0;
  std::multiset<std::string> shown;
  for (const auto& page : site.pages) {
    if (!fuzz::text_at(page.first, site.top.size(), "files/")) continue;
    const std::string& text = *page.second.text;
    bool first_part = fuzz::find_text(text, " · part ") == std::string::npos;
    files += first_part;
    size_t code = fuzz::find_text(text, "<ol class=src"), end = fuzz::find_text(text, "</ol>");
    if (code == std::string::npos || end == std::string::npos) fail_page("a file page without its listing", page.first, site);
    lines += static_cast<long long>(line_spans(text, code, end));
    if (first_part && fuzz::find_text(text, ">Next part</a>") == std::string::npos)
      shown.insert(printable(unescape(text_of(text, code, end))));
  }
  if (fact(index, files == 1 ? "file," : "files,") != files) fuzz::fail("the index counts other files than the pages", index);
  if (fact(index, lines == 1 ? "line," : "lines,") != lines) fuzz::fail("the index counts other lines than the pages", index);
  size_t entries = entry_count(site);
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
  for (const auto& entry : site.pages) {
    const Page& page = entry.second;
    bool file_page = fuzz::text_at(entry.first, site.top.size(), "files/");
    bool names_page = fuzz::text_at(entry.first, site.top.size(), "names/");
    if (!file_page && !names_page) continue;
    const std::string& text = *page.text;
    std::string_view entry_name;  // on a names page: the entry that the tags are in
    for (const Tag& t : page.tags) {
      if (t.name == "section" && !t.end) {
        size_t code = fuzz::find_text(text, "<code>", t.after), close = fuzz::find_text(text, "</code>", code);
        entry_name = std::string_view(text).substr(code + 6, close - code - 6);
      }
      if (t.name != "a" || t.end) continue;
      const std::string_view* href = page.attr(t, "href");
      if (!href) continue;
      std::string fragment, buffer;
      const std::string& target = resolve(site, entry.first, unescaped(*href, &buffer), &fragment);
      size_t close = fuzz::find_text(text, "</a>", t.after);
      std::string_view link_text = std::string_view(text).substr(t.after, close - t.after);
      bool to_entry = fuzz::text_at(target, site.top.size(), "names/") && !fragment.empty();
      bool to_line = fuzz::text_at(target, site.top.size(), "files/") && fragment.size() > 1 && fragment[0] == 'L';
      if (!to_entry && !(names_page && to_line && !entry_name.empty())) continue;
      const Page* to = page_at(site, target);
      if (to_entry && link_text.find('<') == std::string_view::npos) {
        auto e = to ? to->entries.find(fragment) : decltype(to->entries.end())();
        if (!to || e == to->entries.end()) fail_page("a name that leads to no entry", entry.first, site);
        if (e->second != link_text)
          fail_page("the name " + std::string(link_text) + " leads to the entry of " + std::string(e->second), entry.first, site);
      }
      if (names_page && to_line && !entry_name.empty()) {
        if (!to) fail_page("a reference to no line", entry.first, site);
        check_reference(site, entry.first, *to, fragment, entry_name);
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
  bool large = (hash_of(data, size) >> 40) % 16384 == 0;
  const int keep = large ? -1 : 0;  // (-1: not into the corpus)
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
  if (given.empty()) return keep;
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
  if (names.empty()) return keep;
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
    return keep;  // a source of that name stands where the site would
  // A source named like the list file or the export: neither is ever made over an input.
  for (const char* output : {"out.lst", "refs.txt"}) {
    const std::string kind = output[0] == 'o' ? "list" : "reference";
    const std::string message = "\nUnable to create BRANOK " + kind + " file - " + output + "\n";
    if (status == 1 && inputs.count(m.find(output)) && fuzz::find_text(m.console, message) != std::string::npos) {
      for (const auto& b : before)
        if (m.read(b.first) != b.second) fuzz::fail("the run changed its input " + b.first, m.console);
      return keep;
    }
  }
  const std::string refused = "\nWrite error on BRANOK web page - ";
  size_t at = fuzz::find_text(m.console, refused);
  if (status == 8 && at != std::string::npos) {  // no page over a source, nor where a source's directory is
    size_t end = m.console.find('\n', at + refused.size());
    const fake::Node* page = m.find(m.console.substr(at + refused.size(), end - at - refused.size()));
    if (!page || (!inputs.count(page) && !page->is_dir)) fuzz::fail("a page that could not be written", m.console);
    for (const auto& b : before)
      if (m.read(b.first) != b.second) fuzz::fail("the run changed its input " + b.first, m.console);
    return keep;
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
  return keep;
}
