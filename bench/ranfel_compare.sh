#!/usr/bin/env bash
# Two builds of ranfel, byte for byte: standard output, the standard error
# stream and the exit status of both over the same inputs in every flag
# set, so that a change meant for speed can be shown to change nothing.
#
#   bench/ranfel_compare.sh OLD_RANFEL NEW_RANFEL [jobs]
#
# The inputs: every header under /usr/include one by one; the benchmark's
# input (bench/out/input.c) when it is there; and pieces that reach the
# scanner's edges: pairs of headers run together (an open quote of one pairs
# with the next), headers cut short at a few places (in a comment, a
# literal, a name), and headers with CR LF line ends.  The flag sets:
# substitution with a pairs file, -X, -n6, -n1 and -n6 -M with an ignore
# file, each without and with -c, and -c -n6 with the collision warnings.
# Then the edit in place over a tree of headers: -c -i (the files after
# the run, their modes, and the summary) and -c -d (the diff), both for a
# substitution and a truncation.  Prints the differences, and a count;
# exits 1 when there is any.  Needs bash, find, sort, xargs, cmp, cp, diff.
set -euo pipefail
old="$(realpath "$1")"
new="$(realpath "$2")"
jobs="${3:-6}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- inputs

find /usr/include -name '*.h' -type f 2>/dev/null | LC_ALL=C sort > "$work/headers"
[ -s "$here/out/input.c" ] && echo "$here/out/input.c" >> "$work/inputs.big"
touch "$work/inputs.big"
mkdir -p "$work/pieces"
i=0
while read -r f; do  # every 25th header gives pieces
  i=$((i + 1))
  [ $((i % 25)) = 0 ] || continue
  size=$(stat -c %s "$f")
  [ "$size" -gt 0 ] || continue
  for part in 1 3 7; do
    head -c $((size * part / 8)) "$f" > "$work/pieces/$i.cut$part.h"
  done
  sed 's/$/\r/' "$f" > "$work/pieces/$i.crlf.h"
  [ -n "${prev:-}" ] && cat "$prev" "$f" > "$work/pieces/$i.pair.h"
  prev=$f
done < "$work/headers"
find "$work/pieces" -type f | LC_ALL=C sort > "$work/pieces.list"

# A substitution file of names, macro names and strings of the headers, and
# an ignore file: the report of 100 of them that scan cleanly.
while read -r f; do
  "$new" -X "$f" > /dev/null 2>&1 && echo "$f"
done < "$work/headers" | head -100 > "$work/some" || true
"$new" -X -F "$work/some" > "$work/report.txt"
awk '/^\/\* MACROS/{t="m"; next} /^\/\* IDENTIFIERS/{t="i"; next} /^\/\* STRINGS/{t="s"; next}
     NF && t != "s" && (++n % 20 == 1) { print $1 " " $1 "_renamed" }
     t == "s" && /^"[a-z]+"$/ && (++k % 10 == 1) { print $0 " \"renamed\"" }' "$work/report.txt" > "$work/names.sub"
head -2000 "$work/report.txt" > "$work/keep.ign"

flag_sets=("$work/names.sub" "-X" "-n6" "-n1" "-n6 -M $work/keep.ign"
           "-c $work/names.sub" "-c -X" "-c -n6" "-c -n1" "-c -n6 -M $work/keep.ign" "-c -n12")

# ---------------------------------------------------------------- streams

# One file in one flag set by both builds: a line for each difference.
cat > "$work/one.sh" <<'EOF'
#!/usr/bin/env bash
old=$1 new=$2 flags=$3 file=$4 tmp=$5
t="$tmp/$$"
# shellcheck disable=SC2086
"$old" $flags "$file" > "$t.o1" 2> "$t.e1"; s1=$?
# shellcheck disable=SC2086
"$new" $flags "$file" > "$t.o2" 2> "$t.e2"; s2=$?
if [ "$s1" != "$s2" ] || ! cmp -s "$t.o1" "$t.o2" || ! cmp -s "$t.e1" "$t.e2"; then
  echo "differs: ranfel $flags $file (status $s1 and $s2)"
fi
rm -f "$t.o1" "$t.o2" "$t.e1" "$t.e2"
EOF
chmod +x "$work/one.sh"
mkdir -p "$work/tmp"

: > "$work/differences"
runs=0
for flags in "${flag_sets[@]}"; do
  for list in "$work/headers" "$work/pieces.list" "$work/inputs.big"; do
    [ -s "$list" ] || continue
    n=$(wc -l < "$list")
    runs=$((runs + n))
    xargs -P "$jobs" -I{} "$work/one.sh" "$old" "$new" "$flags" {} "$work/tmp" < "$list" >> "$work/differences"
  done
done

# ---------------------------------------------------------------- edits

# The tree: the headers that scan cleanly with -c, in their folders, up to
# 10 MB; each build edits a copy of its own.
mkdir -p "$work/tree0"
total=0
while read -r f; do
  [ "$total" -lt 10000000 ] || break
  "$new" -c -X "$f" > /dev/null 2>&1 || continue
  rel=${f#/usr/include/}
  mkdir -p "$work/tree0/$(dirname "$rel")"
  cp "$f" "$work/tree0/$rel"
  total=$((total + $(stat -c %s "$f")))
done < "$work/headers"
(cd "$work/tree0" && find . -type f | LC_ALL=C sort) > "$work/tree.list"

edit() {  # build, label, flags...: the run in a fresh copy of the tree
  local build=$1 label=$2
  shift 2
  rm -rf "$work/tree.$label"
  cp -a "$work/tree0" "$work/tree.$label"
  (cd "$work/tree.$label" && "$build" "$@" -F "$work/tree.list" > "$work/$label.out" 2> "$work/$label.err"
   echo $? > "$work/$label.status")
}
edit_sets=("-c -i $work/names.sub" "-c -d $work/names.sub" "-c -i -n6" "-c -d -n6" "-c -i -b .orig $work/names.sub")
for flags in "${edit_sets[@]}"; do
  # shellcheck disable=SC2086
  edit "$old" old $flags
  # shellcheck disable=SC2086
  edit "$new" new $flags
  runs=$((runs + 1))
  [ -n "${changed:-}" ] || changed=$(tail -1 "$work/new.err")
  for part in out err status; do
    cmp -s "$work/old.$part" "$work/new.$part" || echo "differs: ranfel $flags over the tree: $part" >> "$work/differences"
  done
  diff -r "$work/tree.old" "$work/tree.new" > /dev/null ||
    echo "differs: ranfel $flags over the tree: the files after it" >> "$work/differences"
  (cd "$work/tree.old" && find . -printf '%p %m\n' | LC_ALL=C sort) > "$work/modes.old"
  (cd "$work/tree.new" && find . -printf '%p %m\n' | LC_ALL=C sort) > "$work/modes.new"
  cmp -s "$work/modes.old" "$work/modes.new" ||
    echo "differs: ranfel $flags over the tree: the names or modes of the files" >> "$work/differences"
done

cat "$work/differences"
count=$(wc -l < "$work/differences")
echo "$runs runs of each build ($(wc -l < "$work/headers") headers, $(wc -l < "$work/pieces.list") pieces," \
  "$(wc -l < "$work/inputs.big") large inputs, ${#flag_sets[@]} flag sets with $(wc -l < "$work/names.sub") pairs" \
  "and $(grep -c . "$work/keep.ign") names kept; ${#edit_sets[@]} edits of a tree of $(wc -l < "$work/tree.list")" \
  "files, the first changing $changed): $count differences"
[ "$count" = 0 ]
