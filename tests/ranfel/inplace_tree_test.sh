#!/usr/bin/env bash
# The edit in place over a tree of real files, with the real binary: the
# diff of -d, applied by patch -p1 to a copy of the tree, gives byte for
# byte what -i gives (in substitution and in truncation mode); and a run
# that cannot write into one of the directories leaves every file as it was.
#
#   inplace_tree_test.sh path/to/ranfel
set -euo pipefail
ranfel="$(realpath "$1")"
if ! command -v patch > /dev/null; then
  apt-get install -y patch > /dev/null 2>&1 || { echo "SKIP: patch is not installed"; exit 0; }
fi
work="$(mktemp -d)"
trap 'chmod -R u+w "$work" 2> /dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A tree whose changes fall on first and last lines, close together and far
# apart, across splices and line ends of two kinds, in a file without a
# last line end, beside files that do not change.
tree="$work/tree"
mkdir -p "$tree/src/util" "$tree/include"
{
  echo '#include "table.h"'
  for i in $(seq 1 40); do echo "static int table_size_$i = $i;"; done
  echo 'int table_size(void) { return table_count; }'
  echo 'int table_co\'
  echo 'unt_twice(void) { return 2 * table_count; }'
  printf 'const char *s = "table_count";\n'
} > "$tree/src/table.c"
printf 'int table_count;\r\nint other;\r\n\r\nint table_count_of(void);\r\n' > "$tree/src/util/crlf.c"
printf 'extern int table_count;' > "$tree/include/table.h"
printf 'int other;\n' > "$tree/src/util/same.c"
{ for i in $(seq 1 30); do echo "int v$i;"; done; echo 'int table_count_max;'; } > "$tree/src/far.c"
chmod 0640 "$tree/src/far.c"
printf 'table_count tc\ntable_size table_entries\ntable_count_twice tc2\n"table_count" "tc"\n' > "$work/names.sub"
sources=(src/table.c src/util/crlf.c include/table.h src/util/same.c src/far.c)

# Copies of the tree, one changed with -i and one by the diff of -d.
compare() {  # label, then the words of the run before the sources
  local label=$1
  shift
  rm -rf "$work/a" "$work/b"
  cp -a "$tree" "$work/a"
  cp -a "$tree" "$work/b"
  local before
  before=$(stat -c %i.%y "$work/a/src/util/same.c")
  (cd "$work/a" && "$ranfel" -c -d "$@" "${sources[@]}" > "$work/p.diff" 2> "$work/d.err") ||
    fail "$label: -d failed: $(cat "$work/d.err")"
  (cd "$work/a" && diff -r "$tree" .) > /dev/null || fail "$label: -d changed the tree"
  (cd "$work/a" && "$ranfel" -c -i "$@" "${sources[@]}" 2> "$work/i.err") ||
    fail "$label: -i failed: $(cat "$work/i.err")"
  cmp -s "$work/d.err" "$work/i.err" || fail "$label: the summaries differ: $(cat "$work/d.err" "$work/i.err")"
  (cd "$work/b" && patch -s -p1 --no-backup-if-mismatch < "$work/p.diff") || fail "$label: patch -p1 failed"
  diff -r "$work/a" "$work/b" > "$work/r.diff" || fail "$label: patched tree differs: $(cat "$work/r.diff")"
  [ "$(stat -c %a "$work/a/src/far.c")" = 640 ] || fail "$label: far.c lost its mode"
  [ "$(stat -c %i.%y "$work/a/src/util/same.c")" = "$before" ] || fail "$label: an unchanged source was touched"
  ! diff -r "$tree" "$work/a" > /dev/null || fail "$label: nothing changed"
  echo "ok: $label ($(grep -c '^@@' "$work/p.diff") hunks; $(cat "$work/i.err"))"
}
compare substitution "$work/names.sub"
compare truncation -n7

# A directory that cannot be written, met halfway: nothing changes, nothing
# is left.  Root may write anywhere, so root runs it as another user.
as_user=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv > /dev/null && id nobody > /dev/null 2>&1; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  else
    echo "SKIP: no other user to run as"
    exit 0
  fi
fi
rm -rf "$work/c"
cp -a "$tree" "$work/c"
chmod -R a+rwX "$work/c"
chmod a+rx "$work" && chmod a+r "$work/names.sub"
chmod 555 "$work/c/src/util"
status=0
(cd "$work/c" && "${as_user[@]}" "$ranfel" -c -i "$work/names.sub" "${sources[@]}" 2> "$work/c.err") || status=$?
[ "$status" = 1 ] || fail "read-only directory: status $status"
grep -q '^ranfel: src/util/crlf.c: cannot write its new content (Permission denied); no file changed$' "$work/c.err" ||
  fail "read-only directory: $(cat "$work/c.err")"
chmod 755 "$work/c/src/util"
diff -r "$tree" "$work/c" > "$work/r.diff" || fail "read-only directory: the tree changed: $(cat "$work/r.diff")"
echo "ok: read-only directory ($(cat "$work/c.err"))"
