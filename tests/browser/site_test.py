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
           after the reader's setting; headings on a phone-width window.

    site_test.py BRANOK_BINARY html|browser

Exits 77 (skipped) with a message when the Debian packages cannot be had."""
import glob
import os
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


def make_site(branok, work):
    for name, text in SOURCES.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    with open(os.path.join(work, HOSTILE_NAME), "w") as f:
        f.write(HOSTILE_TEXT)
    with open(os.path.join(work.encode(), HOSTILE_UTF8), "wb") as f:
        f.write(b"int caf\xc3\xa9_count; /* \xff\xfe not UTF-8 */\n")
    args = [branok, "main.c", "util.c", HOSTILE_NAME, HOSTILE_UTF8.decode("utf-8", "surrogateescape"),
            "-c", "-i", "-h", "site", "-o", "out.lst"]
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
                               "return [r.top, r.bottom, window.innerHeight]", target)
        if not (0 <= box[0] and box[1] <= box[2]):
            fail("the target line is not in the window: %s" % box)
        colour = d.execute_script("return getComputedStyle(arguments[0]).backgroundColor", target)
        plain = d.execute_script("return getComputedStyle(document.getElementById('L1')).backgroundColor")
        if colour == plain:
            fail("the target line is not highlighted")
        checks.append("name -> reference -> line %s of main.c" % target.get_attribute("id"))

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
        text = d.find_element(By.TAG_NAME, "pre").text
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


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("html", "browser"):
        sys.exit(__doc__)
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
