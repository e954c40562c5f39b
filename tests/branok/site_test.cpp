// The web listing's writer on the in-memory machine: where pages stand for
// any path, what the text of hostile sources becomes, that every link of a
// site leads to a page and an anchor that exist, that no page passes the
// size limit however large the input, and that a page that cannot be
// written ends the run with its own status and message. On the real
// machine: a page written over the file of an earlier run, and the pages of
// a large site written side by side the same as on one thread.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "site.h"
#include "site_parts.h"
#include "test_machine.h"

namespace {

using branok::SiteFile;
using branok::SiteModel;
using branok::SiteRef;
using branok::SiteRole;

std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "/") + p;
  return s;
}

TEST(SitePaths, EveryPathMirrorsInsideTheSite) {
  struct {
    const char* path;
    const char* page;
  } cases[] = {
      {"main.c", "files/main.c.html"},
      {"src/db.c", "files/src/db.c.html"},
      {"/usr/include/stdio.h", "files/~root/usr/include/stdio.h.html"},
      {"../lib/x.c", "files/~up/lib/x.c.html"},
      {"../../x.c", "files/~up/~up/x.c.html"},
      {"a/./b//c.h", "files/a/b/c.h.html"},
      {"dos\\dir\\x.c", "files/dos/dir/x.c.html"},
      {"backup~", "files/backup~~.html"},
      {"bad\xff.c", "files/bad~FF.c.html"},
      {"line\nend.c", "files/line~0Aend.c.html"},
      {"caf\xc3\xa9.c", "files/caf\xc3\xa9.c.html"},
      {"a b#?%'\".c", "files/a b#?%'\".c.html"},
      {"d.html/x.c", "files/d.html~d/x.c.html"},
      {"x.c~p2", "files/x.c~~p2.html"},  // never the second part of x.c's page
      {"..", "files/~up/~n7.html"},
      {"/", "files/~root/~n7.html"},
      {"", "files/~n7.html"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts = branok::site::file_page_components(c.path, 7);
    EXPECT_EQ(joined(parts), c.page) << "path " << c.path;
    for (const std::string& p : parts) {
      EXPECT_NE(p, "..");
      EXPECT_NE(p, ".");
      EXPECT_FALSE(p.empty());
      EXPECT_EQ(p.find('\0'), std::string::npos);
    }
  }
  EXPECT_EQ(branok::site::part_leaf("x.c.html", 1), "x.c.html");
  EXPECT_EQ(branok::site::part_leaf("x.c.html", 3), "x.c~p3.html");
  // A component too long for a file system is cut, and told apart by the index.
  std::vector<std::string> long_parts = branok::site::file_page_components(std::string(300, 'a') + ".c", 5);
  EXPECT_LE(long_parts.back().size(), 255u);
  EXPECT_NE(long_parts.back().find("~c5"), std::string::npos);
}

TEST(SiteText, SourceBytesBecomeSafeText) {
  struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"markup", "</pre><script>alert(1)</script>", "&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"attribute quotes", "<img src=x onerror='a(\"b\")'>", "&lt;img src=x onerror=&#39;a(&quot;b&quot;)&#39;&gt;"},
      {"ampersand", "a && b", "a &amp;&amp; b"},
      {"tab stays", "\tx", "\tx"},
      {"UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a stray byte", "a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"a cut sequence", "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a C1 control", "\xc2\x85", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a noncharacter", "\xef\xbf\xbe", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"NUL, a lone carriage return, DEL", std::string("\0\r\x7f", 3), "\xe2\x90\x80\xe2\x90\x8d\xe2\x90\xa1"},
  };
  for (const auto& c : cases) {
    std::string out;
    branok::site::put_text(out, c.in);
    EXPECT_EQ(out, c.out) << c.what;
  }
  std::string cut;
  branok::site::put_text_cut(cut, "ab\xc3\xa9" "cd", 3);
  EXPECT_EQ(cut, "ab\xe2\x80\xa6") << "a cut never splits a character";
}

TEST(SiteText, LinksAndScriptDataAreEncoded) {
  std::string url;
  branok::site::put_url(url, "files/a b#?%'\"&<.c.html");
  EXPECT_EQ(url, "files/a%20b%23%3F%25%27%22%26%3C.c.html");
  url.clear();
  branok::site::put_url(url, "caf\xc3\xa9~x");
  EXPECT_EQ(url, "caf%C3%A9~x");
  std::string js;
  branok::site::put_js_string(js, "</script>\"\\'\n\xff");
  EXPECT_EQ(js, "\"\\u003c/script\\u003e\\u0022\\u005c\\u0027\xe2\x90\x8a\xef\xbf\xbd\"");
}

// The pages of a site in the fake machine's tree, by their paths.
void pages_under(fake::Node* dir, const std::string& path, std::map<std::string, std::string>* pages) {
  for (const auto& e : dir->entries) {
    std::string p = path + "/" + e.first;
    if (e.second->is_dir) pages_under(e.second.get(), p, pages);
    else (*pages)[p] = e.second->data;
  }
}

std::string percent_decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The values of every attribute name="..." or name=... (unquoted, up to a
// blank or the tag's end) of a page.
std::vector<std::string> attributes(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  std::string key = " " + name + "=";
  for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at)) {
    size_t open = page.rfind('<', at);
    bool in_tag = open != std::string::npos && page.find('>', open) > at;  // not the page's text
    at += key.size();
    if (!in_tag) continue;
    bool quoted = at < page.size() && page[at] == '"';
    if (quoted) ++at;
    size_t end = quoted ? page.find('"', at) : page.find_first_of(" >", at);
    values.push_back(page.substr(at, end - at));
  }
  return values;
}

// A script element of the site's own files: branok.js or names-N.js.
bool own_script(const std::string& tag) {
  if (tag == "<script src=\"branok.js\">") return true;
  std::string head = "<script src=\"names-", tail = ".js\">";
  if (tag.size() <= head.size() + tail.size() || tag.compare(0, head.size(), head) != 0 ||
      tag.compare(tag.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::string digits = tag.substr(head.size(), tag.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Every link and script of every page leads inside the site, to a page
// that exists and an anchor that it holds; no page passes the limit; the
// only scripts are the site's own files.
void check_site(const std::map<std::string, std::string>& pages, const std::string& top) {
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& page : pages) {
    EXPECT_LE(page.second.size(), branok::site_page_limit) << page.first;
    for (const std::string& id : attributes(page.second, "id")) ids[page.first].insert(id);
    for (size_t at = page.second.find("<script"); at != std::string::npos; at = page.second.find("<script", at + 1))
      EXPECT_TRUE(own_script(page.second.substr(at, page.second.find('>', at) + 1 - at))) << page.first;
  }
  for (const auto& page : pages) {
    std::string dir = page.first.substr(0, page.first.rfind('/'));
    std::vector<std::string> links = attributes(page.second, "href");
    for (const std::string& s : attributes(page.second, "src")) links.push_back(s);
    for (const std::string& link : links) {
      ASSERT_EQ(link.find(':'), std::string::npos) << page.first << ": " << link;
      ASSERT_NE(link[0], '/');
      std::string target = link, fragment;
      size_t hash = target.find('#');
      if (hash != std::string::npos) {
        fragment = percent_decoded(target.substr(hash + 1));
        target.erase(hash);
      }
      std::string path = dir;
      std::string rest = percent_decoded(target);
      while (rest.compare(0, 3, "../") == 0) {
        path = path.substr(0, path.rfind('/'));
        rest.erase(0, 3);
      }
      path = target.empty() ? page.first : path + "/" + rest;
      ASSERT_EQ(path.compare(0, top.size(), top), 0) << page.first << " leads outside: " << link;
      ASSERT_TRUE(pages.count(path)) << page.first << " links to a missing " << path;
      if (fragment.empty()) continue;
      std::string id;
      branok::site::put_text(id, fragment);
      EXPECT_TRUE(ids[path].count(id)) << page.first << " links to a missing anchor " << fragment << " of " << path;
    }
  }
}

SiteRef ref(int file, int line, int column, int name, SiteRole role = SiteRole::use, int scope = -1,
            int included = -1) {
  SiteRef r;
  r.file = file;
  r.line = line;
  r.column = column;
  r.name = name;
  r.role = role;
  r.scope = scope;
  r.included = included;
  return r;
}

// Files with hostile names and texts, names that are no identifiers,
// references out of order and to what is not there.
SiteModel hostile_model() {
  SiteModel m;
  m.date = "Mon 3/04/91 <b>";
  m.lines = 9;
  m.start_dir = "/home/user/";
  m.files.push_back({"/home/user/a b#?%'\".c", {"int main(void) { return helper(); }", "/* </pre><script>alert(1)</script> */",
                                                "char *s = \"<img src=x onerror=alert(2)>\";"}});
  m.files.push_back({"../up/caf\xc3\xa9\xff.h", {"#include \"x.h\"", "int helper(void);", "// javascript:alert(3)"}});
  m.files.push_back({"/usr/include/x.h", {"int helper(void) { return 0; }", "\r\x01\xc2\x85"}});
  m.names = {"_hidden", "helper", "main", "s", "caf\xc3\xa9\"<x>", "x.h", "wrong"};
  m.refs = {ref(0, 3, 7, 0),
            ref(0, 1, 25, 1, SiteRole::call, 2), ref(1, 2, 5, 1, SiteRole::decl), ref(2, 1, 5, 1, SiteRole::def),
            ref(0, 1, 5, 2, SiteRole::def),
            ref(0, 3, 7, 3),
            ref(1, 3, 1, 4),
            ref(1, 1, 11, 5, SiteRole::include, -1, 2),
            ref(0, 1, 1, 6), ref(5, 1, 1, 6), ref(0, 99, 1, 6), ref(0, 1, 1, 9)};  // what the files and names do not hold
  return m;
}

TEST(SiteWriter, EveryLinkLeadsToAPageAndAnchorOfTheSite) {
  fake::FakeMachine m;
  SiteModel model = hostile_model();
  std::string failed;
  ASSERT_TRUE(branok::write_site(m, model, "site", &failed)) << failed;
  std::map<std::string, std::string> pages;
  pages_under(m.find("/home/user/site"), "/home/user/site", &pages);
  check_site(pages, "/home/user/site/");
  // The file pages mirror the paths, inside the site.
  EXPECT_TRUE(pages.count("/home/user/site/files/a b#?%'\".c.html"));
  EXPECT_TRUE(pages.count("/home/user/site/files/~up/up/caf\xc3\xa9~FF.h.html"));
  EXPECT_TRUE(pages.count("/home/user/site/files/~root/usr/include/x.h.html"));
  const std::string& a = pages["/home/user/site/files/a b#?%'\".c.html"];
  EXPECT_NE(a.find("&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(a.find("<img"), std::string::npos);
  // A definition is marked, a reference to a line the file has not is no link.
  EXPECT_NE(a.find("class=d title=def>main</a>"), std::string::npos);
  const std::string& h = pages["/home/user/site/files/~up/up/caf\xc3\xa9~FF.h.html"];
  EXPECT_NE(h.find("<title>../up/caf\xc3\xa9\xef\xbf\xbd.h</title>"), std::string::npos);
  EXPECT_NE(h.find("<a href=../../../files/~root/usr/include/x.h.html class=i>x.h</a>"), std::string::npos)
      << "an include name leads to the included file";
  // The definitions and prototypes come first in an entry.
  const std::string& names = pages["/home/user/site/names/h.html"];
  size_t def = names.find(">def<"), decl = names.find(">decl<"), call = names.find(">call in ");
  EXPECT_LT(def, decl);
  EXPECT_LT(decl, call);
  EXPECT_NE(pages["/home/user/site/names-1.js"].find("\"caf\xc3\xa9\\u0022\\u003cx\\u003e\""), std::string::npos);
}

TEST(SiteWriter, NoPageIsLargerThanTheLimitWhateverTheInput) {
  fake::FakeMachine m;
  SiteModel model;
  model.date = "Mon 3/04/91";
  SiteFile big("big.c");
  model.names = {"often"};
  std::string line;
  for (int k = 0; k < 12; ++k) line += "often + ";
  for (int n = 1; n <= 40000; ++n) {
    big.add_line(line);
    for (int k = 0; k < 12; ++k)
      model.refs.push_back(ref(0, n, 1 + 8 * k, 0, n % 1000 == 1 ? SiteRole::def : SiteRole::use, 0));
  }
  big.add_line(std::string(6u << 20, '<'));  // one line longer than a page
  big.add_line("often");
  model.refs.push_back(ref(0, 40002, 1, 0));
  model.files.push_back(std::move(big));
  std::string failed;
  ASSERT_TRUE(branok::write_site(m, model, "site", &failed)) << failed;
  std::map<std::string, std::string> pages;
  pages_under(m.find("/home/user/site"), "/home/user/site", &pages);
  EXPECT_TRUE(pages.count("/home/user/site/files/big.c~p3.html")) << "the file's page is cut into parts";
  EXPECT_TRUE(pages.count("/home/user/site/names/o~p2.html")) << "the name's entry goes on in a part of its own";
  check_site(pages, "/home/user/site/");
}

TEST(SiteWriter, APageThatCannotBeWrittenIsNamed) {
  for (const char* page : {"site/index.html", "site/names/h.html", "site/files/~root/usr/include/x.h.html", "site/branok.css"}) {
    fake::FakeMachine m;
    m.fault_path = page;
    m.fault_write = 1;
    std::string failed;
    EXPECT_FALSE(branok::write_site(m, hostile_model(), "site", &failed));
    EXPECT_EQ(failed, page);
  }
  fake::FakeMachine m;
  m.fault_directory = "site/files/~up";
  std::string failed;
  EXPECT_FALSE(branok::write_site(m, hostile_model(), "site", &failed));
  EXPECT_EQ(failed, "site/files/~up");
}

// A site of an earlier run: the pages its list names, a later part it did
// not list (its run ended early), and what is no page of the site.
void add_earlier_site(fake::FakeMachine& m, const std::string& list_head) {
  m.add_file("site/branok-pages.txt", list_head +
                                          "index.html\nfiles/old.c.html\nfiles/sub/deep/gone.c.html\nfiles/main.c.html\n"
                                          "names/q.html\nnames/h~p2.html\n../outside.html\n/home/user/notes.txt\n"
                                          "files/../../outside.html\nfiles/sub/../../../outside.html\nnotes.txt\nfiles/sub\n"
                                          "files/keep.txt\nnames/x.js\nnames-1.js\nnames-x.js\nnames/cut.html");
  for (const char* page : {"site/index.html", "site/files/old.c.html", "site/files/old.c~p2.html", "site/files/old.c~p3.html",
                           "site/files/sub/deep/gone.c.html", "site/files/main.c.html", "site/files/main.c~p2.html",
                           "site/names/q.html", "site/names/h~p2.html", "site/names-1.js", "site/names/cut.html"})
    m.add_file(page, "<p>earlier</p>");
  for (const char* other : {"outside.html", "notes.txt", "site/notes.txt", "site/files/keep.txt", "site/names/x.js",
                            "site/files/old.c~~p2.html", "site/names-x.js"})
    m.add_file(other, "not a page");
}

TEST(SiteWriter, APageOfAnEarlierRunThatThisOneDoesNotMakeIsRemovedAndNothingElse) {
  fake::FakeMachine m;
  add_earlier_site(m, "branok web listing: the pages of this directory, one a line\n");
  SiteModel model;
  model.files.push_back({"main.c", {"int helper;"}});
  model.names = {"helper"};
  model.refs = {ref(0, 1, 5, 0)};
  std::string failed;
  ASSERT_TRUE(branok::write_site(m, model, "site", &failed)) << failed;
  for (const char* gone : {"site/files/old.c.html", "site/files/old.c~p2.html", "site/files/old.c~p3.html",
                           "site/files/sub/deep/gone.c.html", "site/files/sub", "site/files/main.c~p2.html",
                           "site/names/q.html", "site/names/h~p2.html"})
    EXPECT_EQ(m.find(gone), nullptr) << gone << " is left";
  for (const char* kept : {"outside.html", "notes.txt", "site/notes.txt", "site/files/keep.txt", "site/names/x.js",
                           "site/files/old.c~~p2.html", "site/names-x.js"})
    EXPECT_EQ(m.read(kept), "not a page") << kept << " is no page of the site's";
  EXPECT_NE(m.find("site/names/cut.html"), nullptr) << "the last line of a list cut short may be cut too";
  EXPECT_NE(m.read("site/files/main.c.html").find("helper"), std::string::npos);
  EXPECT_EQ(m.read("site/branok-pages.txt"),
            "branok web listing: the pages of this directory, one a line\n"
            "branok.css\nbranok.js\nfiles/main.c.html\nnames/h.html\nnames-1.js\nindex.html\n");
}

TEST(SiteWriter, AListOfPagesThatIsNotTheSitesOwnRemovesNothing) {
  fake::FakeMachine m;
  add_earlier_site(m, "some other list\n");
  SiteModel model;
  model.files.push_back({"main.c", {"int helper;"}});
  std::string failed;
  ASSERT_TRUE(branok::write_site(m, model, "site", &failed)) << failed;
  for (const char* kept : {"site/files/old.c.html", "site/files/old.c~p3.html", "site/files/sub/deep/gone.c.html",
                           "site/names/q.html"})
    EXPECT_NE(m.find(kept), nullptr) << kept;
  EXPECT_EQ(m.find("site/files/main.c~p2.html"), nullptr) << "a later part of a page this run made is its own";
}

TEST(SiteRun, APageThatCannotBeWrittenEndsTheRunWithStatus8) {
  fake::FakeMachine m;
  m.add_file("a.c", "int main(void) { return 0; }\n");
  m.fault_path = "site/names/m.html";
  m.fault_write = 1;
  EXPECT_EQ(fake::run(m, {"a.c", "-c", "-h", "site", "-o", "a.lst"}), 8);
  EXPECT_NE(m.console.find("\nWrite error on BRANOK web page - site/names/m.html\n"), std::string::npos) << m.console;
}

// A page is never made over a file the run listed or wrote: it fails as a
// page that cannot be made, and the file stays as it was.
TEST(SiteRun, APageNeverReplacesAListedFileOrAnOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* kept;
  } cases[] = {
      {{"-c", "-h", "site", "a.c", "site/names/n.html"}, "site/names/n.html"},
      {{"-c", "-h", "site", "a.c", "-o", "site/index.html"}, "site/index.html"},
      {{"-c", "-h", "site", "a.c", "-x", "site/branok.js"}, "site/branok.js"},
  };
  for (const Case& c : cases) {
    fake::FakeMachine m;
    m.add_file("a.c", "int n;\n");
    m.add_file("site/names/n.html", "int kept;\n");
    EXPECT_EQ(fake::run(m, c.args), 8) << c.kept;
    EXPECT_NE(m.console.find(std::string("\nWrite error on BRANOK web page - ") + c.kept + "\n"), std::string::npos)
        << m.console;
    std::string kept = m.read(c.kept);
    EXPECT_TRUE(kept == "int kept;\n" || kept.find("int n;") != std::string::npos) << c.kept << ": " << kept;
    EXPECT_EQ(kept.find("<!DOCTYPE"), std::string::npos) << c.kept;
  }
}

// Nor is a file the run listed removed as a page an earlier run made.
TEST(SiteRun, AListedFileIsNoPageOfAnEarlierRunToRemove) {
  fake::FakeMachine m;
  m.add_file("site/branok-pages.txt",
             "branok web listing: the pages of this directory, one a line\nnames/old.html\n");
  m.add_file("site/names/old.html", "int kept;\n");
  EXPECT_EQ(fake::run(m, {"-c", "-h", "site", "site/names/old.html"}), 0) << m.console;
  EXPECT_EQ(m.read("site/names/old.html"), "int kept;\n");
}

TEST(SiteRun, ASiteDirectoryThatCannotBeMadeEndsTheRunWithStatus1) {
  fake::FakeMachine m;
  m.add_file("a.c", "int a;\n");
  EXPECT_EQ(fake::run(m, {"a.c", "-c", "-h", "no/such/site"}), 1);
  EXPECT_NE(m.console.find("\nUnable to create BRANOK web site directory - no/such/site\n"), std::string::npos);
  fake::FakeMachine quiet;
  quiet.add_file("a.c", "int a;\n");
  EXPECT_EQ(fake::run(quiet, {"a.c", "-h", "site", "-c"}), 0) << "-h is a destination; -c may follow it";
  EXPECT_NE(quiet.read("site/index.html").find("1 file, 1 line, 1 name"), std::string::npos);
}

TEST(SiteRun, WithoutModernCThereIsNoSite) {
  fake::FakeMachine m;
  m.add_file("a.c", "int a;\n");
  EXPECT_EQ(fake::run(m, {"a.c", "-h", "site", "-o", "a.lst"}), 99);
  EXPECT_NE(m.console.find("\nUnrecognizable option argument.\n"), std::string::npos);
  EXPECT_EQ(m.find("site"), nullptr);
}

// The real machine writes a page over the file an earlier run left, cut at
// its new end, but never through a link, into a file of another name or a
// FIFO: those are replaced by a file of the page's own.
class SiteRewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/branok-site-rewrite-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const char* name) const { return dir_ + "/" + name; }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // The page written as the writer writes it: in blocks, cut when closed.
  bool rewrite(const std::string& p, const std::string& text) {
    int fd = m_.file_rewrite(p);
    if (fd < 0) return false;
    bool ok = m_.file_write(fd, text.data(), text.size());
    return m_.file_close_cut(fd, text.size()) && ok;
  }

  branok_test::TestMachine m_;
  std::string dir_;
};

TEST_F(SiteRewrite, APageTakesThePlaceOfWhateverStoodThere) {
  struct Case {
    const char* what;
    std::string before;  // the earlier file's text ("" where there was none)
  } cases[] = {{"no file", ""}, {"a longer page", std::string(300000, 'x')}, {"a shorter page", "<p>"}};
  for (const Case& c : cases) {
    std::string p = path("page.html");
    unlink(p.c_str());
    if (!c.before.empty()) write(p, c.before);
    ASSERT_TRUE(rewrite(p, "<p>new</p>\n")) << c.what;
    EXPECT_EQ(read(p), "<p>new</p>\n") << c.what;
  }
}

TEST_F(SiteRewrite, NeverWritesThroughALinkOrIntoAnotherName) {
  std::string page = path("page.html"), other = path("other.txt"), target = path("target.txt");
  write(page, "earlier");
  ASSERT_EQ(link(page.c_str(), other.c_str()), 0);
  ASSERT_TRUE(rewrite(page, "new"));
  EXPECT_EQ(read(page), "new");
  EXPECT_EQ(read(other), "earlier") << "the other name keeps its text";

  write(target, "not a page");
  unlink(page.c_str());
  ASSERT_EQ(symlink(target.c_str(), page.c_str()), 0);
  ASSERT_TRUE(rewrite(page, "new"));
  EXPECT_EQ(read(target), "not a page");
  struct stat st;
  ASSERT_EQ(lstat(page.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read(page), "new");

  unlink(page.c_str());
  ASSERT_EQ(mkfifo(page.c_str(), 0600), 0);
  ASSERT_TRUE(rewrite(page, "new")) << "a FIFO with no reader is no wait";
  ASSERT_EQ(lstat(page.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read(page), "new");
}

// A second run into the same directory makes the pages a first run there
// makes, byte for byte, also where its pages are shorter.
TEST_F(SiteRewrite, ASecondRunMakesThePagesOfAFirst) {
  SiteModel big = hostile_model(), small = hostile_model();
  big.start_dir = small.start_dir = dir_ + "/";
  for (SiteFile& f : big.files) {
    f.path = dir_ + "/" + f.path.substr(f.path.rfind('/') + 1);
    for (int k = 0; k < 2000; ++k) f.add_line("int helper; /* <longer> */");
  }
  for (size_t i = 0; i < small.files.size(); ++i) small.files[i].path = big.files[i].path;
  std::string failed;
  ASSERT_TRUE(branok::write_site(m_, big, path("again"), &failed)) << failed;
  ASSERT_TRUE(branok::write_site(m_, small, path("again"), &failed)) << failed;
  ASSERT_TRUE(branok::write_site(m_, small, path("fresh"), &failed)) << failed;
  std::string listing = "cd '" + dir_ + "' && diff -r again fresh > diff.txt 2>&1";
  EXPECT_EQ(std::system(listing.c_str()), 0) << read(path("diff.txt"));
}

// The real machine, but one that writes one file at a time.
class OneAtATime : public branok_test::TestMachine {
 public:
  bool files_alongside() override { return false; }
};

// A site large enough to be written on several threads: many files, one
// whose page goes on in parts, names of several groups with references to
// lines in every part of it, and a name whose entry fills more than a page.
SiteModel large_model(const std::string& start) {
  SiteModel m;
  m.date = "Mon 3/04/91";
  m.start_dir = start;
  m.names = {"alpha", "often", "zeta", "_under", "main"};
  for (int f = 0; f < 24; ++f) {
    SiteFile file(start + "src/f" + std::to_string(f) + ".c");
    int lines = f == 17 ? 90000 : 3000;  // f17's page goes on in parts
    for (int n = 1; n <= lines; ++n) {
      file.add_line("alpha(often) + zeta; _under <main> & \"text\"");
      m.refs.push_back(ref(f, n, 1, 0, n == 1 ? SiteRole::def : SiteRole::call, 4));
      m.refs.push_back(ref(f, n, 7, 1, SiteRole::use, 0));
      if (n % 7 == 0) m.refs.push_back(ref(f, n, 16, 2, SiteRole::use, 0));
      if (n % 5 == 0) m.refs.push_back(ref(f, n, 23, 3, SiteRole::member, 0));
      if (n % 11 == 0) m.refs.push_back(ref(f, n, 32, 4, SiteRole::use));
    }
    m.files.push_back(std::move(file));
  }
  m.lines = 24 * 3000 + 90000;
  return m;
}

TEST_F(SiteRewrite, PagesWrittenSideBySideAreThePagesOfOneThread) {
  SiteModel model = large_model(dir_ + "/");
  OneAtATime one;
  std::string failed;
  ASSERT_TRUE(branok::write_site(m_, model, path("side"), &failed)) << failed;
  ASSERT_TRUE(branok::write_site(one, model, path("one"), &failed)) << failed;
  EXPECT_FALSE(read(path("one/files/src/f17.c~p2.html")).empty()) << "the large file's page goes on in parts";
  EXPECT_FALSE(read(path("one/names/o~p2.html")).empty()) << "the names' pages go on in parts";
  std::string diff = "cd '" + dir_ + "' && diff -r side one > diff.txt 2>&1";
  EXPECT_EQ(std::system(diff.c_str()), 0) << read(path("diff.txt"));

  // The first page that cannot be written, in the order of the pages, is
  // named, also when pages after it (a file page of another thread, a
  // names' page) cannot be written either.
  for (const char* blocked : {"files/src/f20.c.html", "names/z.html", "files/src/f3.c.html"}) {
    for (const char* site : {"side", "one"}) {
      std::string page = path((std::string(site) + "/" + blocked).c_str());
      ASSERT_EQ(unlink(page.c_str()), 0) << page;
      ASSERT_EQ(mkdir(page.c_str(), 0700), 0) << page;
    }
    std::string side_failed, one_failed;
    EXPECT_FALSE(branok::write_site(m_, model, path("side"), &side_failed));
    EXPECT_FALSE(branok::write_site(one, model, path("one"), &one_failed));
    EXPECT_EQ(side_failed.substr(path("side").size()), one_failed.substr(path("one").size())) << blocked;
    EXPECT_EQ(one_failed, path("one/files/src/f") + (std::string(blocked) == "files/src/f3.c.html" ? "3" : "20") + ".c.html") << blocked;
  }
}

}  // namespace
