#!/bin/sh
# Takes the README's two pictures of the web listing with headless Chromium:
# the bundled example listed with -c -i -h from inside its directory (the
# site itself goes to a directory of its own, so that the example stays as
# it is), then a file page reached through a reference, its heading above
# the line the reference names, and the index page with the filter box in
# use.
#
#   docs/screenshots.sh BRANOK_BINARY
set -eu
here=$(cd "$(dirname "$0")" && pwd)
branok=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$here/../examples/wordfreq" && "$branok" main.c words.c table.c -c -i -h "$work/site" >/dev/null)
/usr/bin/python3 - "$work/site" "$here" "$here/../tests/browser" <<'PY'
import sys
site, docs, lib = sys.argv[1:4]
sys.path.insert(0, lib)
import chrome
if not chrome.install_missing():
    sys.exit("chromium, chromium-driver and python3-selenium are needed")
from selenium.webdriver.common.by import By
b = chrome.Browser(width=1000, height=640)
try:
    d = b.driver
    # table_add's entry, then its call in main.c.
    d.get(chrome.file_url(site + "/names/t.html", "table_add"))
    calls = [a for a in d.find_elements(By.CSS_SELECTOR, "#table_add h3 + ul a") if a.text == "12"]
    calls[0].click()
    d.save_screenshot(docs + "/site-file.png")
    d.get(chrome.file_url(site + "/index.html"))
    box = d.find_element(By.ID, "filter-text")
    box.send_keys("word")
    d.save_screenshot(docs + "/site-index.png")
finally:
    b.close()
PY
echo "docs/site-file.png and docs/site-index.png written"
