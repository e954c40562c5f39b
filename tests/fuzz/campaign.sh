#!/usr/bin/env bash
# A long fuzzing campaign: each target runs on WORKERS processes (libFuzzer's
# fork mode) over its committed corpus until it has made EXECUTIONS runs,
# then the corpus is minimised and written back to corpus/<target>/, so
# that the next campaign resumes where this one ended.  One line per target
# goes to the results file: executions, executions per second per worker,
# coverage (edges) and findings.
#   tests/fuzz/campaign.sh EXECUTIONS [TARGET...]
# WORKERS (default: the machine's processors less two), RESULTS (default
# build-fuzz/campaign.txt), CHUNK_SECONDS (the first run of a target, 300 by
# default; later ones are as long as its rate says the rest takes).  Stops at the first finding, whose input is kept
# under build-fuzz/fuzz-findings/.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 EXECUTIONS [TARGET...]" >&2
  exit 2
fi
wanted=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
workers=${WORKERS:-$(($(nproc) > 3 ? $(nproc) - 2 : 1))}
results=${RESULTS:-$build/campaign.txt}
chunk=${CHUNK_SECONDS:-300}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$workers" >/dev/null
findings=$build/fuzz-findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The last status line of a fork-mode log: "#N: cov: C ft: F corp: K exec/s: R ...".
last_stat() { grep -aE '^#[0-9]+: cov: ' "$1" | tail -n 1; }

while read -r target dictionary; do
  if [ $# -gt 0 ] && ! [[ " $* " == *" $target "* ]]; then continue; fi
  corpus=$work/$target
  mkdir -p "$corpus"
  committed=$root/tests/fuzz/corpus/$target
  [ -d "$committed" ] && cp -r "$committed/." "$corpus/"
  done_runs=0 seconds=0 cov=0
  while [ "$done_runs" -lt "$wanted" ]; do
    log=$work/$target.log
    "$build/tests/fuzz/$target" "$corpus" -fork="$workers" -dict="$root/tests/fuzz/$dictionary" \
      -max_total_time="$chunk" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/$target-" >"$log" 2>&1 || {
      tail -n 40 "$log"
      printf '%s finding after about %d executions; input kept in %s\n' "$target" "$done_runs" "$findings" |
        tee -a "$results"
      exit 1
    }
    line=$(last_stat "$log")
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")
    cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$line")
    done_runs=$((done_runs + runs))
    seconds=$((seconds + t))
    # The next chunk is about as long as the rate says the rest takes.
    if [ "$runs" -gt 0 ] && [ "$t" -gt 0 ]; then
      chunk=$(( (wanted - done_runs) * t / runs + 15 ))
      [ "$chunk" -ge 30 ] || chunk=30
      [ "$chunk" -le 900 ] || chunk=900
    fi
  done
  chunk=${CHUNK_SECONDS:-300}
  # Minimise into a fresh corpus: the hand-made seeds (named by what they
  # hold, not by a hash) and what else the campaign's inputs cover.
  fresh=$work/$target.min
  mkdir -p "$fresh"
  if [ -d "$committed" ]; then
    find "$committed" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' \
      -exec cp {} "$fresh/" \;
  fi
  "$build/tests/fuzz/$target" -merge=1 "$fresh" "$corpus" >"$work/$target.merge" 2>&1
  rm -rf "$committed"
  mkdir -p "$committed"
  cp "$fresh"/* "$committed/" 2>/dev/null || true
  per_worker=$((done_runs / (seconds > 0 ? seconds : 1) / workers))
  printf '%s executions %d in %d s on %d workers: %d per second per worker; coverage %s edges; corpus %d inputs; no finding\n' \
    "$target" "$done_runs" "$seconds" "$workers" "$per_worker" "$cov" "$(ls "$committed" | wc -l)" |
    tee -a "$results"
done <"$build/fuzz_targets.txt"
