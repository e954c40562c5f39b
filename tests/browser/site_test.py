#!/usr/bin/python3
"""The web listing as a reader meets it: branok -c -i -h over a small
project with hostile file names and sources, then

  html     every page of the site checked by two HTML checkers (tidy -q -e
           and html5lib's strict HTML5 parser): no error and no warning;
  browser  headless Chromium: open the index, follow a name, follow one of
           its references (the right file, the target line holds the name,
           highlighted and in the window); the filter box; the hostile pages
           run nothing (no dialog, no console error, the DOM holds the text
           as text); copying code leaves the line numbers out; dark colours
           after the reader's setting; headings on a phone-width window;
  refs     the site against the export (-x) and the table of the same run:
           the names in the table's order, every reference of the export on
           the names' pages with its line, role and scope, and a link on
           the file page at every place the export names, nothing more.

    site_test.py BRANOK_BINARY html|browser|refs
    site_test.py compare WORK SITE REFS LIST   (a run made in WORK elsewhere)

Exits 77 (skipped) with a message when the Debian packages that html and
browser need cannot be had; refs needs nothing but Python."""
import collections
import glob
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chrome  # noqa: E402

HOSTILE_NAME = "a b#?%'\".c"
HOSTILE_UTF8 = b"caf\xc3\xa9\xff.c"
HOSTILE_TEXT = (
    "/* </pre><script>alert(1)</script> */\n"
    "char *img = \"<img src=x onerror=alert(2)>\";\n"
    "// javascript:alert(3) &amp; \"quotes\" 'too'\n"
    "int hostile_count;\n")

SOURCES = {
    "util.h": "#ifndef UTIL_H\n#define UTIL_H\nint util_sum(int a, int b);\nextern int util_calls;\n#endif\n",
    "util.c": "#include \"util.h\"\n\nint util_calls;\n\nint util_sum(int a, int b)\n{\n"
              "    util_calls++;\n    return a + b;\n}\n",
    "main.c": "#include \"util.h\"\n\nstruct pair { int left, right; };\n\n"
              + "".join("/* padding line %d */\n" % n for n in range(60))
              + "int main(void)\n{\n    struct pair p = { 1, 2 };\n"
              "    return util_sum(p.left, p.right) - 3;\n}\n",
}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


WORDFREQ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "wordfreq")


def make_sources(work):
    for name, text in SOURCES.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    with open(os.path.join(work, HOSTILE_NAME), "w") as f:
        f.write(HOSTILE_TEXT)
    with open(os.path.join(work.encode(), HOSTILE_UTF8), "wb") as f:
        f.write(b"int caf\xc3\xa9_count; /* \xff\xfe not UTF-8 */\n")
    return ["main.c", "util.c", HOSTILE_NAME, HOSTILE_UTF8.decode("utf-8", "surrogateescape")]


def make_site(branok, work):
    args = [branok] + make_sources(work) + ["-c", "-i", "-h", "site", "-o", "out.lst"]
    run = subprocess.run(args, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if run.returncode != 0:
        fail("branok ended %d: %s" % (run.returncode, run.stdout.decode(errors="replace")))
    return os.path.join(work, "site")


def check_html(site):
    import html5lib
    pages = glob.glob(os.path.join(site, "**", "*.html"), recursive=True)
    if len(pages) < 8:
        fail("only %d pages" % len(pages))
    for page in pages:
        tidy = subprocess.run(["tidy", "-q", "-e", page], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if tidy.stdout.strip() or tidy.returncode not in (0,):
            fail("tidy on %s: %s" % (page, tidy.stdout.decode(errors="replace")))
        parser = html5lib.HTMLParser(strict=True)
        try:
            with open(page, "rb") as f:
                parser.parse(f)
        except Exception as e:  # html5lib raises ParseError on the first error
            fail("html5lib on %s: %s" % (page, e))
    print("html: %d pages, no errors" % len(pages))


def check_browser(site):
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    b = chrome.Browser(width=1100, height=700)
    d = b.driver
    checks = []

    def no_alert(where):
        try:
            text = d.switch_to.alert.text
            fail("a dialog opened on %s: %s" % (where, text))
        except NoAlertPresentException:
            pass

    def console_errors(where):
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        if errors:
            fail("console errors on %s: %s" % (where, errors))

    try:
        # The index, a name, one of its references.
        d.get(chrome.file_url(site + "/index.html"))
        if "5 files" not in d.find_element(By.CSS_SELECTOR, "header .facts").text:
            fail("the index does not count the files: " + d.find_element(By.TAG_NAME, "header").text)
        d.find_element(By.LINK_TEXT, "U").click()
        entry = d.find_element(By.ID, "util_sum")
        refs = entry.find_elements(By.CSS_SELECTOR, "h3 + ul a")
        call = [a for a in refs if a.text == "12" or "main.c" in a.get_attribute("href")]
        if not call:
            fail("no reference of util_sum in main.c on its names page")
        call[-1].click()
        if d.title != os.path.join(os.path.dirname(site), "main.c"):
            fail("the reference led to a page titled %r" % d.title)
        target = d.execute_script("return document.querySelector(':target')")
        if target is None or "util_sum" not in target.text:
            fail("the target line does not hold the name: %r" % (target.text if target else None))
        box = d.execute_script("var r = arguments[0].getBoundingClientRect();"
                               "var h = document.querySelector('header').getBoundingClientRect();"
                               "return [r.top, r.bottom, window.innerHeight, h.top, h.bottom]", target)
        if not (0 <= box[0] and box[1] <= box[2]):
            fail("the target line is not in the window: %s" % box)
        if not (box[3] == 0 and box[4] <= box[0]):
            fail("the file's heading is not in view above the target line: %s" % box)
        # The number is the list's count of its row: the row's place in
        # its list from the list's start.
        number = d.execute_script(
            "var li = arguments[0], ol = li.parentElement;"
            "return [getComputedStyle(li.querySelector('a'), '::before').content, ol.tagName,"
            " ol.start + Array.prototype.indexOf.call(ol.children, li)]", target)
        if number != ["counter(list-item)", "OL", int(target.get_attribute("id")[1:])]:
            fail("the target line shows the number %s" % number)
        colour = d.execute_script("return getComputedStyle(arguments[0]).backgroundColor", target)
        plain = d.execute_script("return getComputedStyle(document.getElementById('L1')).backgroundColor")
        if colour == plain:
            fail("the target line is not highlighted")
        checks.append("name -> reference -> line %s of main.c, numbered, below the file's heading"
                      % target.get_attribute("id"))

        # Copying code leaves the line numbers out.
        copied = d.execute_script(
            "var r = document.createRange();"
            "r.setStart(document.getElementById('L1'), 0);"
            "r.setEndAfter(document.getElementById('L3'));"
            "var s = getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString()")
        expected = "".join(SOURCES["main.c"].splitlines(True)[:3])
        if copied.rstrip("\n") != expected.rstrip("\n"):
            fail("a selection of lines 1 to 3 copies %r" % copied)
        checks.append("selection copies the code alone")

        # The filter box.
        d.get(chrome.file_url(site + "/index.html"))
        box = d.find_element(By.ID, "filter-text")
        box.send_keys("util")
        shown = [a.text for a in d.find_elements(By.CSS_SELECTOR, "#filter-list a")]
        if sorted(shown) != sorted(["util_calls", "util_sum", "util.h", "UTIL_H"]):
            fail("filter 'util' shows %s" % shown)
        box.send_keys(Keys.BACKSPACE * 4 + "UTIL")
        shown = [a.text for a in d.find_elements(By.CSS_SELECTOR, "#filter-list a")]
        if shown != ["UTIL_H"]:
            fail("filter 'UTIL' shows %s" % shown)
        d.find_element(By.LINK_TEXT, "UTIL_H").click()
        if d.execute_script("return location.hash") != "#UTIL_H":
            fail("a name of the filter leads to " + d.current_url)
        checks.append("filter box")
        console_errors("the index and the names")

        # The hostile pages run nothing and show their text as text.
        for page in glob.glob(os.path.join(site, "files", "**", "*.html"), recursive=True):
            d.get(chrome.file_url(page))
            no_alert(page)
            console_errors(page)
            scripts = d.execute_script("return document.scripts.length")
            images = d.execute_script("return document.images.length")
            if scripts or images:
                fail("%s holds %d scripts and %d images" % (page, scripts, images))
        d.get(chrome.file_url(glob.glob(os.path.join(site, "files", "a b*.html"))[0]))
        text = d.find_element(By.CSS_SELECTOR, "ol.src").text
        for literal in ("</pre><script>alert(1)</script>", "<img src=x onerror=alert(2)>", "javascript:alert(3)"):
            if literal not in text:
                fail("the hostile page does not show %r as text" % literal)
        if d.find_element(By.TAG_NAME, "h1").text != os.path.join(os.path.dirname(site), HOSTILE_NAME):
            fail("the hostile page's heading reads %r" % d.find_element(By.TAG_NAME, "h1").text)
        d.get(chrome.file_url(site + "/index.html"))
        files = [(a.text, a.get_attribute("href")) for a in d.find_elements(By.CSS_SELECTOR, "table.files a")]
        for text, href in files:
            d.get(href)
            if d.find_element(By.TAG_NAME, "h1").text != text:
                fail("the index's link %s leads to the page of %r" % (href, d.find_element(By.TAG_NAME, "h1").text))
        utf8 = [text for text, href in files if "caf" in text]
        if not utf8 or "caf\u00e9\ufffd.c" not in utf8[0]:
            fail("the non-UTF-8 name shows as %r" % utf8)
        checks.append("hostile names and texts")

        # Dark colours after the reader's setting.
        d.execute_cdp_cmd("Emulation.setEmulatedMedia",
                          {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        dark = d.execute_script("return getComputedStyle(document.body).backgroundColor")
        d.execute_cdp_cmd("Emulation.setEmulatedMedia",
                          {"features": [{"name": "prefers-color-scheme", "value": "light"}]})
        light = d.execute_script("return getComputedStyle(document.body).backgroundColor")
        if dark == light or light != "rgb(255, 255, 255)":
            fail("colours: light %s, dark %s" % (light, dark))
        checks.append("dark and light colours")

        # A phone-width window: no heading runs out of it.
        d.set_window_size(360, 740)
        for page in [site + "/index.html", site + "/names/u.html",
                     glob.glob(os.path.join(site, "files", "a b*.html"))[0]]:
            d.get(chrome.file_url(page))
            wide = d.execute_script(
                "return Array.from(document.querySelectorAll('header, h1, h2, table'))"
                ".filter(e => e.getBoundingClientRect().right > window.innerWidth + 1).length")
            if wide:
                fail("%d headings of %s run out of a phone-width window" % (wide, page))
        checks.append("phone-width headings")
    finally:
        b.close()
    print("browser: " + "; ".join(checks))


class Page(html.parser.HTMLParser):
    """The parts of a page of the site that the refs check reads: the
    entries of a page of the names, or the lines of a file page with the
    names linked in them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.entries = []  # [name, continued, [(block path or None, line, role, scope)]]
        self.lines = {}    # line -> [(name, href)]
        self.line = None
        self.item = None
        self.block = None
        self.text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "li" and self.stack and self.stack[-1][0] == "li":
            self.handle_endtag("li")  # a row of a list closed by the next
        self.stack.append((tag, a))
        self.text = ""
        if tag == "section":
            self.entries.append([None, "id" not in a, []])
        elif tag == "ul" and "refs" in a.get("class", "").split():
            if "defs" in a["class"].split():
                self.block = None
        elif tag == "li" and a.get("id", "").startswith("L"):
            self.line = int(a["id"][1:])
            self.lines[self.line] = []
            self.first_link = True
        elif tag == "li" and "c" in a.get("class", "").split():  # a line going on from the part before
            self.line = None
        elif tag == "li":
            self.item = {"line": None, "role": None, "scope": "-", "raw": ""}

    def handle_endtag(self, tag):
        if tag in ("ol", "ul") and self.stack and self.stack[-1][0] == "li":
            self.handle_endtag("li")  # the list's end closes its last row
        t, a = self.stack.pop()
        text = self.text
        if t == "code" and self.stack and self.stack[-1][0] == "a" and self.entries and self.entries[-1][0] is None:
            self.entries[-1][0] = text
        elif t == "a" and self.stack and self.stack[-1][0] == "h3":
            self.block = text
        elif t == "a" and self.item is not None and self.item["line"] is None:
            self.item["line"] = text
        elif t == "a" and self.item is not None:
            self.item["scope"] = text
        elif t == "i" and self.item is not None:
            self.item["role"] = text
        elif t == "li" and self.item is not None:
            line = self.item["line"]
            if self.block is None:  # the definitions: "path:line"
                path, line = line.rsplit(":", 1)
                self.entries[-1][2].append((None, path, int(line), self.item["role"], self.item["scope"]))
            else:
                self.entries[-1][2].append((self.block, self.block, int(line), self.item["role"], self.item["scope"]))
            self.item = None
        elif t == "a" and self.line is not None and self.stack and self.stack[-1][0] == "li":
            if self.first_link:
                self.first_link = False
            else:
                self.lines[self.line].append((text, a.get("href")))
        elif t == "li" and a.get("id", "").startswith("L"):
            self.line = None
        self.text = text if self.stack else ""

    def handle_data(self, data):
        self.text += data


def parse(path):
    p = Page()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    p.close()
    return p


def table_names(listing):
    """The names of the -c table of a list file, in their order."""
    lines = listing.decode("utf-8", "surrogateescape").split("\n")
    last = max(i for i, l in enumerate(lines) if re.match(r"^\d+ +\d+: ", l))
    names = []
    for line in lines[last + 1:]:
        line = line.replace("\f", "")
        if line.startswith("Allowable Symbols:"):
            break
        if not line or line[0] == " " or line.startswith("BRANOK ..."):
            continue
        m = re.match(r"^(\S+?) *: ", line)
        names.append(m.group(1) if m else line.strip())
    return names


def shown(path_bytes):
    """A path as the pages show it: bytes that are not UTF-8 as U+FFFD."""
    return path_bytes.decode("utf-8", "replace")


def check_refs(branok, work):
    os.mkdir(os.path.join(work, "wordfreq"))
    for name in ("main.c", "words.c", "table.c", "wordfreq.h"):
        shutil.copy(os.path.join(WORDFREQ, name), os.path.join(work, "wordfreq", name))
    inputs = make_sources(work) + ["wordfreq/main.c", "wordfreq/words.c", "wordfreq/table.c"]
    args = [branok] + inputs + ["-c", "-i", "-r", "-h", "site", "-x", "refs.txt", "-o", "out.lst"]
    run = subprocess.run(args, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if run.returncode != 0:
        fail("branok ended %d: %s" % (run.returncode, run.stdout.decode(errors="replace")))
    site = os.path.join(work, "site")
    names, refs, places = compare(work, site, os.path.join(work, "refs.txt"), os.path.join(work, "out.lst"))
    if refs < 300:
        fail("the export holds only %d references" % refs)
    check_rerun(branok, work, site, names, refs, places)


def compare(work, site, refs_path, list_path):
    """The site in site against the export and the list file of the same
    run, which ran in work; the counts of names, references and places."""
    exported = collections.Counter()
    places = collections.Counter()
    with open(refs_path, "rb") as f:
        for raw in f:
            path, line, col, rest = raw.rstrip(b"\n").split(b":", 3)
            name, role, scope = rest[1:].split(b" ", 3)[:3]
            if role == b"include":
                name = re.sub(rb"%([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]), name)
            full = os.path.normpath(shown(os.path.join(work.encode(), path)))
            exported[(shown(name), full, int(line), role.decode(), shown(scope))] += 1
            places[(full, int(line), shown(name))] += 1

    # The names' pages, in the order of the letter bar.
    index = open(os.path.join(site, "index.html"), encoding="utf-8").read()
    pages = []
    for href in re.findall(r'<nav class="letters"[^>]*>(.*?)</nav>', index)[0].split('href="')[1:]:
        first = href.split('"')[0]
        group = first[len("names/"):-len(".html")]
        pages.append(first)
        part = 2
        while os.path.exists(os.path.join(site, "names", "%s~p%d.html" % (group, part))):
            pages.append("names/%s~p%d.html" % (group, part))
            part += 1
    def whole(path):  # a heading shows a path relative where it was named so
        return os.path.normpath(os.path.join(work, path))

    order, listed, defs = [], collections.Counter(), collections.Counter()
    for page in pages:
        for name, continued, items in parse(os.path.join(site, page)).entries:
            if not continued:
                order.append(name)
            for block, path, line, role, scope in items:
                if block is None:
                    defs[(name, whole(path), line, role, scope)] += 1
                else:
                    listed[(name, whole(path), line, role, scope)] += 1
    table = table_names(open(list_path, "rb").read())
    if order != table:
        diff = [(i, a, b) for i, (a, b) in enumerate(zip(order, table)) if a != b][:5]
        fail("the site's names are not the table's: %d against %d names, first differences %s"
             % (len(order), len(table), diff))
    if listed != exported:
        fail("the site's references are not the export's: only on the site %s; only in the export %s"
             % (list((listed - exported).items())[:5], list((exported - listed).items())[:5]))
    declaring = collections.Counter({k: v for k, v in exported.items() if k[3] in ("def", "macro", "decl")})
    if defs != declaring:
        fail("the definitions at the head of the entries are not the export's: %s against %s"
             % (list((defs - declaring).items())[:5], list((declaring - defs).items())[:5]))

    # The file pages: a link at every place of the export, and none elsewhere.
    linked = collections.Counter()
    for page in glob.glob(os.path.join(site, "files", "**", "*.html"), recursive=True):
        p = parse(page)
        heading = re.search(r"<h1>(.*?)</h1>", open(page, encoding="utf-8").read()).group(1)
        heading = whole(html.unescape(heading))
        for line, links in p.lines.items():
            for name, href in links:
                linked[(heading, line, name)] += 1
    if linked != places:
        fail("the file pages' links are not the export's places: only on the pages %s; only in the export %s"
             % (list((linked - places).items())[:5], list((places - linked).items())[:5]))
    return len(order), sum(listed.values()), sum(linked.values())



def check_rerun(branok, work, site, names, refs, places):
    # A later run of fewer files into the same directory: what it no longer
    # makes is gone, what is no page of the site stays.
    before = set(glob.glob(os.path.join(site, "**"), recursive=True))
    with open(os.path.join(site, "notes.txt"), "w") as f:
        f.write("mine")
    run = subprocess.run([branok, "main.c", "-c", "-i", "-h", "site"], cwd=work, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    if run.returncode != 0:
        fail("the second run ended %d: %s" % (run.returncode, run.stdout.decode(errors="replace")))
    after = set(glob.glob(os.path.join(site, "**"), recursive=True))
    pages = set(os.path.join(site, p) for p in open(os.path.join(site, "branok-pages.txt")).read().split("\n")[1:-1])
    made = set(p for p in after if os.path.isfile(p)) - {os.path.join(site, "notes.txt"), os.path.join(site, "branok-pages.txt")}
    if made != pages:
        fail("the second run left pages it did not make: %s" % sorted(made - pages))
    if os.path.exists(os.path.join(site, "files", "wordfreq")) or not os.path.exists(os.path.join(site, "notes.txt")):
        fail("the second run kept an emptied directory or removed what is not the site's")
    print("refs: %d names in the table's order, %d references and %d places as the export gives them; "
          "a second run of one file left %d of %d paths" % (names, refs, places, len(after), len(before)))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "compare":  # a site made elsewhere: WORK SITE REFS LIST
        print("the site against the export: %d names in the table's order, %d references, %d places"
              % compare(*[os.path.abspath(a) for a in sys.argv[2:]]))
        return
    if len(sys.argv) != 3 or sys.argv[2] not in ("html", "browser", "refs"):
        sys.exit(__doc__)
    if sys.argv[2] == "refs":
        work = tempfile.mkdtemp(prefix="branok-site-")
        try:
            check_refs(os.path.abspath(sys.argv[1]), work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
    if not chrome.install_missing():
        print("SKIPPED: Debian's chromium, chromium-driver, python3-selenium, tidy and "
              "python3-html5lib are missing and cannot be installed here")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="branok-site-")
    try:
        site = make_site(os.path.abspath(sys.argv[1]), work)
        if sys.argv[2] == "html":
            check_html(site)
        else:
            check_browser(site)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
