#!/usr/bin/env bash
# The lister on a disk that fills up: a tmpfs of 64 KiB, mounted for the
# test (skipped, status 77, where the test may not mount one). A list file,
# a log or a page of the web listing cut short by the full disk ends the
# run with status 8 and the write-error message that names it, never with
# status 0.
#
#   full_disk_test.sh BRANOK_BINARY
set -euo pipefail
branok=$(realpath "$1")
work=$(mktemp -d)
disk=$work/disk
mkdir "$disk"
cleanup() {
  cd /
  umount "$disk" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  echo "SKIP: a tmpfs cannot be mounted here"
  exit 77
fi

fail() {
  echo "FAIL: $*"
  tail -c 600 "$work/console.txt" || true
  exit 1
}

# Runs the lister in the directory $1 with the rest as its arguments; sets status.
run_in() {
  local dir=$1
  shift
  set +e
  (cd "$dir" && exec "$branok" "$@") >"$work/console.txt" 2>&1 </dev/null
  status=$?
  set -e
}

seq -f 'int name_%g;' 20000 >"$work/big.c"

# The list file on the full disk.
run_in "$work" big.c -o "$disk/out.lst"
[ "$status" = 8 ] || fail "list file on a full disk: status $status, not 8"
grep -qx "Write error <[13]> on BRANOK list output file - $disk/out.lst" "$work/console.txt" ||
  fail "list file on a full disk: no write-error message naming it"
rm -f "$disk/out.lst"

# The log on the full disk: a record for each of many missing inputs.
names=()
for i in $(seq 1 200); do names+=("missing_$i.c"); done
echo 'int a;' >"$disk/small.c"
run_in "$disk" small.c "${names[@]}" -g -e -o "$work/out.lst"
[ "$status" = 8 ] || fail "log on a full disk: status $status, not 8"
grep -qx "Write error <[0-9]*> on BRANOK log file - BRANOK.LOG" "$work/console.txt" ||
  fail "log on a full disk: no write-error message naming BRANOK.LOG"
log_size=$(stat -c %s "$disk/BRANOK.LOG")
rm -f "$disk/BRANOK.LOG" "$disk/small.c"

# The web listing on the full disk: its small files fit, the page of big.c
# does not.
run_in "$work" big.c -c -h "$disk/site" -o "$work/out.lst"
[ "$status" = 8 ] || fail "web listing on a full disk: status $status, not 8"
grep -qx "Write error on BRANOK web page - $disk/site/files/big.c.html" "$work/console.txt" ||
  fail "web listing on a full disk: no write-error message naming the page of big.c"
[ -s "$disk/site/branok.css" ] || fail "web listing on a full disk: the style sheet was not written first"
echo "ok: list file, log and web page on a full disk end with status 8 (log cut at $log_size bytes)"
