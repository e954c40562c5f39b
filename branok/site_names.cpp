// The pages of the names: the names of each group (by first character) in
// the order of the table, each with its references by file, definitions
// and prototypes first, every reference a link to its line with its role
// and the function that holds it. A group's page that would pass the size
// limit goes on in parts, also within an entry.
// The parts are planned before any page is written, since the file pages
// link to the names: from the size each entry takes at most (with the
// longest page names a link can have), so no page is made twice.  Also the
// filter box's data: every name with its link.
#include <algorithm>

#include "site_parts.h"

namespace branok {
namespace site {

namespace {

bool is_defining(SiteRole r) { return r == SiteRole::def || r == SiteRole::macro; }
bool is_declaring(SiteRole r) { return is_defining(r) || r == SiteRole::decl; }


size_t decimal_size(long long n) {
  size_t s = n < 0 ? 2 : 1;
  for (unsigned long long v = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
       v >= 10; v /= 10)
    ++s;
  return s;
}

// One item of an entry: a reference (in Writer::by_name), and the block it
// stands in: -1 for the definitions and prototypes, else the file.
struct Item {
  int block;
  size_t ref;
};

constexpr int no_block = -2;

// The entries' markup, their sizes at most, and the walk over their items.
class Entries {
 public:
  explicit Entries(Writer& w) : w_(w) {}

  // The items of name n's entry in their order: the definitions (def and
  // macro) and then the prototypes, with their files; then every
  // reference, by file.
  const std::vector<Item>& items(int n) {
    items_.clear();
    size_t from = w_.name_first[static_cast<size_t>(n)], to = w_.name_first[static_cast<size_t>(n) + 1];
    for (int pass = 0; pass < 2; ++pass)
      for (size_t k = from; k < to; ++k) {
        SiteRole role = w_.by_name[k].role;
        if (pass == 0 ? is_defining(role) : role == SiteRole::decl) items_.push_back({-1, k});
      }
    for (size_t k = from; k < to; ++k) items_.push_back({w_.by_name[k].file, k});
    return items_;
  }

  void entry_open(std::string& s, int n, bool continued) const {
    const NamePlace& p = w_.places[static_cast<size_t>(n)];
    s += "<section class=\"e\"";
    if (!continued) {
      s += " id=\"";
      w_.put_name_id(s, n);
      s += '"';
    }
    s += "><h2><a href=\"";
    if (continued) s += w_.name_pages[static_cast<size_t>(p.page)].file;
    s += '#';
    w_.put_name_id(s, n);
    s += "\"><code>";
    put_text_cut(s, w_.model.names[static_cast<size_t>(n)], shown_max);
    s += "</code></a>";
    if (continued) {
      s += " <span class=\"w\">(continued)</span>";
    } else {
      s += " <span class=\"w\">";
      put_number(s, p.refs);
      s += p.refs == 1 ? " reference</span>" : " references</span>";
    }
    s += "</h2>\n";
  }

  void block_open(std::string& s, int block) const {
    if (block < 0) {
      s += "<ul class=\"refs defs\">";
      return;
    }
    const FilePlan& f = w_.files[static_cast<size_t>(block)];
    s += "<h3><a href=../";
    s += f.href;
    s += '>';
    s += f.path_text;
    s += "</a></h3><ul class=refs>";
  }
  static constexpr const char* block_close = "</ul>\n";
  static constexpr size_t block_close_size = 6;

  size_t block_size(int block) const {
    if (block < 0) return 22 + block_close_size;
    const FilePlan& f = w_.files[static_cast<size_t>(block)];
    return 16 + f.href.size() + 2 + f.path_text.size() + 26 + block_close_size;
  }

  // The bytes put_item takes at most, while the parts of the pages are not
  // known yet.
  size_t item_size(const Item& item) const {
    const NameRef& r = w_.by_name[item.ref];
    const FilePlan& f = w_.files[static_cast<size_t>(r.file)];
    size_t digits = decimal_size(r.line);
    size_t s = 4 + (is_declaring(r.role) ? 10 : 0) + digits + 4 + std::char_traits<char>::length(site_role_word(r.role)) + 4 + 5;
    if (held(r)) s += 12 + f.url_dir.size() + f.url_stem.size() + part_suffix_max + 7 + digits + 2 + 4;
    if (item.block < 0) s += f.path_text.size() + 1;
    if (has_scope(r)) {
      const NamePlace& p = w_.places[static_cast<size_t>(r.scope)];
      s += 13 + name_page_max + 1 + id_size(r.scope) + 2 + p.text_size + 4;
    }
    return s;
  }

  void put_item(std::string& s, const Item& item) const {
    const NameRef& r = w_.by_name[item.ref];
    const FilePlan& f = w_.files[static_cast<size_t>(r.file)];
    bool linked = held(r);
    // Told before the row is made: telling it may make text of its own.
    int part = !linked ? 1 : w_.progress ? w_.part_of_line_alongside(r.file, r.line) : w_.part_of_line(r.file, r.line);
    InPlace p(s, item_size(item));
    // A row needs no end tag: the next row or the list's end closes it.
    if (is_declaring(r.role)) p.lit("<li class=d>");
    else p.lit("<li>");
    if (linked) {
      p.lit("<a href=../");
      p.put(f.url_dir);
      p.put(f.url_stem);
      if (part > 1) {
        p.lit("~p");
        p.number(part);
      }
      p.lit(".html#L");
      p.number(r.line);
      p.put('>');
    }
    if (item.block < 0) {
      p.put(f.path_text);
      p.put(':');
    }
    p.number(r.line);
    if (linked) p.lit("</a>");
    p.lit(" <i>");
    p.put(site_role_word(r.role));
    p.lit("</i>");
    if (has_scope(r)) {
      const std::string& scope = w_.model.names[static_cast<size_t>(r.scope)];
      p.lit(" in <a href=");
      w_.put_name_place(p, r.scope);
      p.put('>');
      if (scope.size() <= shown_max) {
        p.text(scope);
      } else {
        std::string cut;
        put_text_cut(cut, scope, shown_max);
        p.put(cut);
      }
      p.lit("</a>");
    }
  }

 private:
  size_t id_size(int n) const {
    return w_.places[static_cast<size_t>(n)].numbered ? 1 + decimal_size(n) : w_.model.names[static_cast<size_t>(n)].size();
  }

  // A line the file does not have is shown, but leads nowhere.
  bool held(const NameRef& r) const {
    return r.line >= 1 && static_cast<size_t>(r.line) <= w_.model.files[static_cast<size_t>(r.file)].line_count();
  }
  bool has_scope(const NameRef& r) const {
    return r.scope >= 0 && static_cast<size_t>(r.scope) < w_.model.names.size();
  }

  Writer& w_;
  std::vector<Item> items_;
};

// Whether a name is its own anchor: made of characters that need no care
// in an anchor or a URL, and not too long.
bool is_plain_id(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '.' || c == '-' || c == '/';
    if (!plain) return false;
  }
  return true;
}

void new_name_page(std::vector<NamePage>& pages, int g) {
  int part = pages.empty() || pages.back().group != g ? 1 : pages.back().part + 1;
  std::string file = name_group_file(g);
  if (part > 1) file += "~p" + std::to_string(part);
  pages.push_back({g, part, file + ".html"});
}

}  // namespace

void Writer::put_name_id(std::string& s, int n) const {
  if (places[static_cast<size_t>(n)].numbered) {
    s += '~';
    put_number(s, n);
  } else {
    s += model.names[static_cast<size_t>(n)];
  }
}

void Writer::put_name_place(InPlace& p, int n) const {
  const NamePlace& place = places[static_cast<size_t>(n)];
  p.put(name_pages[static_cast<size_t>(place.page)].file);
  p.put('#');
  if (place.numbered) {
    p.put('~');
    p.number(n);
  } else {
    p.put(model.names[static_cast<size_t>(n)]);
  }
}

void Writer::put_name_href(std::string& s, int n) const {
  s += "names/";
  s += name_pages[static_cast<size_t>(places[static_cast<size_t>(n)].page)].file;
  s += '#';
  put_name_id(s, n);
}

void Writer::plan_names() {
  size_t count = model.names.size();
  places.resize(count);
  std::string text;
  for (size_t n = 0; n < count; ++n) {
    const std::string& name = model.names[n];
    group_names[static_cast<size_t>(name_group(name))].push_back(static_cast<int>(n));
    NamePlace& p = places[n];
    p.numbered = !is_plain_id(name);
    text.clear();
    put_text_cut(text, name, shown_max);
    p.text_size = text.size();
    p.refs = static_cast<int>(name_first[n + 1] - name_first[n]);
  }
  Entries entries(*this);
  std::string open;
  for (int g = 0; g < name_groups; ++g) {
    if (group_names[static_cast<size_t>(g)].empty()) continue;
    first_page_of_group[static_cast<size_t>(g)] = static_cast<int>(name_pages.size());
    new_name_page(name_pages, g);
    size_t size = head_room;
    for (int n : group_names[static_cast<size_t>(g)]) {
      open.clear();
      entries.entry_open(open, n, false);
      if (size + open.size() > page_fill && size > head_room) {
        new_name_page(name_pages, g);
        size = head_room;
      }
      places[static_cast<size_t>(n)].page = static_cast<int>(name_pages.size()) - 1;
      size += open.size();
      const std::vector<Item>& items = entries.items(n);
      int block = no_block;
      for (size_t k = 0; k < items.size(); ++k) {
        bool new_block = items[k].block != block;
        size_t need = entries.item_size(items[k]) + (new_block ? entries.block_size(items[k].block) : 0);
        if (size + need > page_fill) {
          breaks.push_back({n, static_cast<int>(k)});
          new_name_page(name_pages, g);
          open.clear();
          entries.entry_open(open, n, true);
          size = head_room + open.size() + (new_block ? 0 : entries.block_size(block));
        }
        block = items[k].block;
        size += need;
      }
      size += 16;  // the entry's end
    }
  }
}

namespace {

// The parts of a group's page: all of them while they are few, else the
// first, the previous, the next and the last.
void parts_bar(const Writer& w, std::string& s, int page) {
  const NamePage& p = w.name_pages[static_cast<size_t>(page)];
  int first = w.first_page_of_group[static_cast<size_t>(p.group)];
  int count = 0;
  while (first + count < static_cast<int>(w.name_pages.size()) &&
         w.name_pages[static_cast<size_t>(first + count)].group == p.group)
    ++count;
  if (count < 2) return;
  s += "<p class=\"parts\">Part " + std::to_string(p.part) + " of " + std::to_string(count) + ": ";
  for (int k = 0; k < count; ++k) {
    int at = first + k;
    bool near = count <= 200 || k == 0 || k == count - 1 || at == page - 1 || at == page + 1;
    if (!near) continue;
    if (at == page) {
      s += "<span class=\"here\">" + std::to_string(k + 1) + "</span> ";
    } else {
      s += "<a href=\"" + w.name_pages[static_cast<size_t>(at)].file + "\">" + std::to_string(k + 1) + "</a> ";
    }
  }
  s += "</p>\n";
}

std::unique_ptr<PageFile> open_name_page(Writer& w, int page) {
  const NamePage& p = w.name_pages[static_cast<size_t>(page)];
  std::unique_ptr<PageFile> out = w.open_page("names/" + p.file);
  std::string s;
  std::string title = std::string("Names: ") + name_group_label(p.group);
  if (p.part > 1) title += " (part " + std::to_string(p.part) + ")";
  Writer::page_head(s, title, 1, "names");
  s += "<header><nav><a href=\"../index.html\">Index</a></nav><h1>";
  s += title;
  s += "</h1>\n";
  w.letter_bar(s, "", p.group);
  parts_bar(w, s, page);
  s += "</header>\n<main class=\"names\">\n";
  out->put(s);
  return out;
}

void finish_name_page(Writer& w, PageFile& out) {
  out.put("</main>\n</body>\n</html>\n");
  w.close_page(out);
}

}  // namespace

// The pages of the names, each part ended where the plan ends it.
bool Writer::write_names(int first, int end) {
  Entries entries(*this);
  size_t next_break = 0;
  while (next_break < breaks.size() && name_group(model.names[static_cast<size_t>(breaks[next_break].name)]) < first)
    ++next_break;
  for (int g = first; g < end && going(); ++g) {
    int page = first_page_of_group[static_cast<size_t>(g)];
    if (page < 0) continue;
    std::unique_ptr<PageFile> out = open_name_page(*this, page);
    for (int n : group_names[static_cast<size_t>(g)]) {
      if (!going()) break;
      if (places[static_cast<size_t>(n)].page != page) {  // the entry begins a new part
        finish_name_page(*this, *out);
        page = places[static_cast<size_t>(n)].page;
        out = open_name_page(*this, page);
      }
      entries.entry_open(out->text(), n, false);
      const std::vector<Item>& items = entries.items(n);
      int block = no_block;
      for (size_t k = 0; k < items.size(); ++k) {
        bool new_block = items[k].block != block;
        if (next_break < breaks.size() && breaks[next_break].name == n && breaks[next_break].item == static_cast<int>(k)) {
          ++next_break;
          if (block != no_block) out->text() += Entries::block_close;
          out->text() += "</section>\n";
          finish_name_page(*this, *out);
          out = open_name_page(*this, ++page);
          entries.entry_open(out->text(), n, true);
          if (!new_block) entries.block_open(out->text(), block);
        } else if (new_block && block != no_block) {
          out->text() += Entries::block_close;
        }
        if (new_block) {
          block = items[k].block;
          entries.block_open(out->text(), block);
        }
        entries.put_item(out->text(), items[k]);
        out->flush_some();
      }
      if (block != no_block) out->text() += Entries::block_close;
      out->put("</section>\n");
    }
    finish_name_page(*this, *out);
  }
  return ok;
}

bool Writer::make_name_data(std::vector<std::string>* chunks) {
  std::string data, entry;
  for (size_t n = 0; n < model.names.size(); ++n) {
    entry = "[";
    put_js_string(entry, std::string_view(model.names[n]).substr(0, shown_max));
    entry += ",";
    std::string href;
    put_name_href(href, static_cast<int>(n));
    put_js_string(entry, href);
    entry += "],\n";
    if (!data.empty() && data.size() + entry.size() > page_fill) {
      chunks->push_back(data + "]);\n");
      data.clear();
    }
    if (data.empty()) data = "window.branokNames = (window.branokNames || []).concat([\n";
    data += entry;
  }
  if (!data.empty()) chunks->push_back(data + "]);\n");
  return true;
}

}  // namespace site
}  // namespace branok
