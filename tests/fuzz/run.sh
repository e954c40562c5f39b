#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang, -DFUZZ=ON) and runs each of
# them for SECONDS on a copy of its seed corpus, with the dictionary it was
# registered with.  Exits non-zero on the first finding; the input that
# found it is kept under build-fuzz/fuzz-findings/.
#   tests/fuzz/run.sh SECONDS [TARGET...]
# With no TARGET every registered target runs, one after another;
# FUZZ_WORKERS=N runs N processes for each (libFuzzer's fork mode).
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

workers=${FUZZ_WORKERS:-1}
parallel=()
if [ "$workers" -gt 1 ]; then parallel=(-fork="$workers"); fi

findings=$build/fuzz-findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

while read -r target dictionary; do
  if [ $# -gt 0 ] && ! [[ " $* " == *" $target "* ]]; then continue; fi
  corpus=$work/$target
  mkdir -p "$corpus"
  if [ -d "$root/tests/fuzz/corpus/$target" ]; then
    cp -r "$root/tests/fuzz/corpus/$target/." "$corpus/"
  fi
  echo "== $target: $seconds s"
  "$build/tests/fuzz/$target" "$corpus" \
    -dict="$root/tests/fuzz/$dictionary" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 "${parallel[@]}" \
    2>"$work/$target.log" || {
    tail -n 60 "$work/$target.log"
    echo "== $target: FINDING, input kept in $findings/" >&2
    exit 1
  }
  grep -aE '^stat::number_of_executed_units|^#[0-9]+: cov' "$work/$target.log" | tail -n 1 || true
done <"$build/fuzz_targets.txt"
