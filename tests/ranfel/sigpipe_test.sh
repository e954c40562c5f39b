#!/usr/bin/env bash
# Standard output is the substituter's product: when its reader goes away
# early, it ends at once by SIGPIPE with nothing on the error stream, as
# filters do, in every mode that writes.  With SIGPIPE ignored by whoever
# started it, the failed write is reported as any other.
#   sigpipe_test.sh RANFEL
set -uo pipefail
ranfel=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# About 1 MB of distinct names: every mode writes far more than a pipe holds.
awk 'BEGIN { for (i = 1; i <= 30000; i++) printf "int name_%d = %d; /* n */\n", i, i }' > big.c
echo 'name_1 first' > s.sub

failures=0
check() {  # what, expected status, expected error text, then the signal handling and the words
  local what=$1 want_status=$2 want_err=$3
  shift 3
  env "$1" "$ranfel" "${@:2}" 2> err.txt | head -c1 > /dev/null
  local status=${PIPESTATUS[0]}
  local got_err
  got_err=$(cat err.txt)
  if [ "$status" != "$want_status" ] || [ "$got_err" != "$want_err" ]; then
    echo "FAIL $what: status $status (want $want_status), stderr '$got_err' (want '$want_err')"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

for words in "-X big.c" "-n3 big.c" "s.sub big.c"; do
  # shellcheck disable=SC2086
  check "ranfel $words | head -c1" 141 "" --default-signal=PIPE $words
done
# shellcheck disable=SC2086
check "ranfel -n3 big.c | head -c1, SIGPIPE ignored" 1 "write error on standard output" \
  --ignore-signal=PIPE -n3 big.c
exit $((failures > 0))
