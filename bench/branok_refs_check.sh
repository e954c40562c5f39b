#!/usr/bin/env bash
# The reference export on a real project: gnulib's lib/ (Debian's gnulib,
# about 900 C files with their headers), listed with -c -i -x.  Checks that
# every export line points at its name (the bytes at LINE:COL of PATH are
# NAME, and TEXT is that whole line), and compares the export's def records
# with the function definitions that universal-ctags finds on the same files
# (ctags -x --kinds-C=f).  Both packages come from Debian.  Last the web
# listing of the same run (-h) against the export and the table: the same
# names in the same order, every reference with its line, role and scope,
# and a link at every place the export names.
#
#   bench/branok_refs_check.sh [path/to/branok]   (default: build/branok/branok)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
branok=$(realpath "${1:-$here/../build/branok/branok}")
work="$here/out/refs"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
  (apt-get update && apt-get install -y universal-ctags) >/dev/null
fi
if [ ! -d /usr/share/gnulib/lib ]; then
  (apt-get update && apt-get install -y gnulib) >/dev/null
fi
cp -r /usr/share/gnulib/lib .
{ echo '#qpath "lib"'; find lib -name '*.c' | sort; } > all.q

start=${EPOCHREALTIME/./}
"$branok" @all.q -c -i -o project.lst -x refs.txt > console.txt
end=${EPOCHREALTIME/./}
printf 'listed: %d lines of %d files; export: %d lines; %d ms\n' \
  "$(grep -a '^Unique' console.txt >/dev/null; grep -ac '^[0-9]' project.lst)" \
  "$(cut -d: -f1 refs.txt | sort -u | wc -l)" "$(wc -l < refs.txt)" $(((end - start) / 1000))

# Every line: the bytes at LINE:COL are NAME, TEXT is the whole line.  A name
# that goes on across a splice is counted apart.
awk '
  function load(path,   n, s) {
    delete L
    n = 0
    while ((getline s < path) > 0) { sub(/\r$/, "", s); L[++n] = s }
    close(path)
    loaded = path
  }
  {
    c1 = index($0, ":"); path = substr($0, 1, c1 - 1); rest = substr($0, c1 + 1)
    c2 = index(rest, ":"); line = substr(rest, 1, c2 - 1) + 0; rest = substr(rest, c2 + 1)
    c3 = index(rest, ":"); col = substr(rest, 1, c3 - 1) + 0; rest = substr(rest, c3 + 2)
    b = index(rest, " "); name = substr(rest, 1, b - 1); rest = substr(rest, b + 1)
    b = index(rest, " "); role = substr(rest, 1, b - 1); rest = substr(rest, b + 1)
    b = index(rest, " "); text = substr(rest, b + 1)
    if (path != loaded) load(path)
    if (role == "include") gsub(/%20/, " ", name)
    total++
    if (text != L[line]) { badtext++; if (badtext <= 5) print "text differs: " $0 }
    if (substr(L[line], col, length(name)) == name) ok++
    else if (substr(L[line], length(L[line])) == "\\") spliced++
    else { bad++; if (bad <= 5) print "not at its name: " $0 }
  }
  END {
    printf "positions: %d lines, %d point at their name, %d names across a splice, %d wrong; %d texts wrong\n",
      total, ok, spliced + 0, bad + 0, badtext + 0
    exit (bad + badtext > 0)
  }' refs.txt

# def records beside the function definitions of ctags, on the files listed.
cut -d: -f1 refs.txt | awk '!seen[$0]++' > files.txt
awk '{
  c1 = index($0, ":"); path = substr($0, 1, c1 - 1); rest = substr($0, c1 + 1)
  c2 = index(rest, ":"); line = substr(rest, 1, c2 - 1); rest = substr(rest, c2 + 1)
  c3 = index(rest, ":"); rest = substr(rest, c3 + 2)
  split(rest, f, " ")
  if (f[2] == "def") print path ":" line ":" f[1]
}' refs.txt | sort -u > branok-defs.txt
xargs ctags -x --kinds-C=f --language-force=C < files.txt |
  awk '{ print $4 ":" $3 ":" $1 }' | sort -u > ctags-defs.txt
both=$(comm -12 branok-defs.txt ctags-defs.txt | wc -l)
only_b=$(comm -23 branok-defs.txt ctags-defs.txt | wc -l)
only_c=$(comm -13 branok-defs.txt ctags-defs.txt | wc -l)
printf 'definitions: branok %d, ctags %d, both %d, only branok %d, only ctags %d\n' \
  "$(wc -l < branok-defs.txt)" "$(wc -l < ctags-defs.txt)" "$both" "$only_b" "$only_c"
echo "first of those only branok finds:"; comm -23 branok-defs.txt ctags-defs.txt | sed -n 1,5p
echo "first of those only ctags finds:"; comm -13 branok-defs.txt ctags-defs.txt | sed -n 1,5p

"$branok" @all.q -c -i -o project.lst -x refs.txt -h site > console.txt
/usr/bin/python3 "$here/../tests/browser/site_test.py" compare . site refs.txt project.lst
