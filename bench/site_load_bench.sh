#!/usr/bin/env bash
# How long a large page of the web listing takes to load in a browser: a
# generated C source of 10,000 lines (1,000 functions, about 3,500 names,
# every line full of names) listed with -c -h, and its file page opened in
# headless Chromium (Debian's chromium, chromium-driver, python3-selenium,
# installed when missing), from disk, ROUNDS times in a fresh tab each; the
# time from the start of the navigation to the end of its load event
# (Navigation Timing), the median and the slowest. Also the page of a name
# with many references.
#
#   bench/site_load_bench.sh [path/to/branok]   (default: build/branok/branok)
#   ROUNDS=21 bench/site_load_bench.sh          (default 11)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
branok=$(realpath "${1:-$here/../build/branok/branok}")
rounds=${ROUNDS:-11}
work="$here/out/site"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

awk 'BEGIN {
  srand(11);
  for (f = 0; f < 1000; f++) {
    printf "/* function %d: <tags> & \"quotes\" in a comment */\n", f;
    printf "static int fn_%d(int arg_%d, char *buf_%d)\n{\n", f, f % 97, f % 89;
    printf "    int count_%d = 0, total_%d = 0;\n", f % 300, f % 200;
    for (l = 0; l < 4; l++) {
      a = int(rand() * 1500); b = int(rand() * 300);
      printf "    value_%d = table_%d[count_%d] + fn_%d(arg_%d, buf_%d);\n", a, b, f % 300, int(rand() * 1000), f % 97, f % 89;
    }
    printf "    return total_%d;\n}\n", f % 200;
  }
}' > page.c
"$branok" page.c -c -h site > console.txt
printf 'page.c: %d lines; its page %d bytes; the names page of "buf_1" %d bytes\n' \
  "$(wc -l < page.c)" "$(wc -c < site/files/page.c.html)" "$(wc -c < site/names/b.html)"

/usr/bin/python3 - "$work/site" "$rounds" "$here/../tests/browser" <<'PY'
import statistics
import sys
site, rounds, lib = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, lib)
import chrome
if not chrome.install_missing():
    sys.exit("chromium, chromium-driver and python3-selenium are needed")
b = chrome.Browser(width=1200, height=800)
try:
    d = b.driver
    for page, fragment in (("files/page.c.html", "L5000"), ("names/b.html", "buf_1")):
        url = chrome.file_url(site + "/" + page, fragment)
        times = []
        for r in range(rounds + 1):
            d.switch_to.new_window("tab")
            d.get(url)
            ms = d.execute_script(
                "var t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime")
            if r > 0:  # the first warms the browser's caches
                times.append(ms)
            d.close()
            d.switch_to.window(d.window_handles[0])
        print("%s#%s: load event ended after %.0f ms (median of %d), the slowest %.0f ms"
              % (page, fragment, statistics.median(times), len(times), max(times)))
finally:
    b.close()
PY
