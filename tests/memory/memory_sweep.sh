#!/usr/bin/env bash
# Both programs under every address-space limit from the smallest they start
# in up to where the run succeeds, one page (4 KiB) at a time, in each of
# their modes (the lister's web listing, the substituter's edit in place and
# its dry run too). Every run must end with its success status or its
# out-of-memory status and message, never by a signal:
#   branok: 0; 7 and "Out of memory"; 6 and "Unable to allocate identifier
#           block"; 7 and "Unable to allocate reference block"
#   ranfel: 0; 1 and "out of memory" as the last line of standard error
#
#   memory_sweep.sh BRANOK_BINARY RANFEL_BINARY
#
# The smallest limit a program starts in is the one where the dynamic
# loader no longer fails (status 127 with its own message; found by
# halving); below it nothing of the program runs. Each sweep begins there
# and passes over the loader's failures until the program has run once.
set -euo pipefail
branok=$(realpath "$1")
ranfel=$(realpath "$2")
step=4  # KiB
margin=192  # KiB swept past the first success

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*"
  for f in out.txt err.txt; do
    echo "--- $f (end)"
    tail -c 400 "$f" 2>/dev/null || true
    echo
  done
  exit 1
}

# ---------------------------------------------------------------- fixture

# Sources that reach the lister's allocations of every kind: many names
# (table blocks), nested includes on long paths (paths, open files,
# headings), a queue with an alternate directory, and long lines.
long=$(printf 'd%.0s' $(seq 1 60))
mkdir -p "inc/$long/$long" alt
{
  echo '#include "inc/'"$long"'/one.h"'
  echo '#include <alt.h>'
  for i in $(seq 1 2500); do echo "int v$i = w$((i % 700)) + x$((i % 300)); /* $i */"; done
  echo "char *s = \"$(printf 'abcdefghij%.0s' $(seq 1 30))\";"
} >main.c
echo '#include "inc/'"$long/$long"'/two.h"' >"inc/$long/one.h"
for i in $(seq 1 200); do echo "int one_$i;"; done >>"inc/$long/one.h"
for i in $(seq 1 200); do echo "int two_$i;"; done >"inc/$long/$long/two.h"
for i in $(seq 1 100); do echo "int alt_$i;"; done >alt/alt.h
for i in $(seq 1 400); do echo "int q$i = v$i;"; done >queued.c
printf '#qpath1 "alt"\nqueued.c\n' >all.q
printf '#qpath1 "alt"\nqueued.c\n' >all_c.q

# Pairs for substitution, names to keep for truncation.
for i in $(seq 1 300); do echo "v$i renamed_$i"; done >names.sub
for i in $(seq 1 100); do echo "v$i"; done >keep.ign
cat main.c queued.c >big.c

# ---------------------------------------------------------------- runs

declare -A seen  # "program status" -> runs
runs=0

# Runs the program under the limit (KiB); sets status.
run_limited() {
  local limit=$1
  shift
  case " $* " in *" edit.c "*) cp big.c edit.c ;; esac  # an edit in place starts afresh
  set +e
  (ulimit -v "$limit" && exec "$@") >out.txt 2>err.txt </dev/null
  status=$?
  set -e
}

# Neither program ends with 127 itself.
loader_failed() { [ "$status" = 127 ]; }

# The smallest limit in which the program gets past the dynamic loader.
startup_footprint() {
  local low=512 high=262144 mid
  while [ $((high - low)) -gt "$step" ]; do
    mid=$(((low + high) / 2))
    run_limited "$mid" "$@"
    if loader_failed; then low=$mid; else high=$mid; fi
  done
  echo "$high"
}

branok_ok() {
  case $status in
  0) return 0 ;;
  6) grep -qx 'Unable to allocate identifier block' out.txt ;;
  7) grep -qx 'Out of memory' out.txt || grep -qx 'Unable to allocate reference block' out.txt ;;
  *) return 1 ;;
  esac
}

ranfel_ok() {
  case $status in
  0) return 0 ;;
  1) [ "$(tail -n 1 err.txt)" = "out of memory" ] && untouched ;;
  *) return 1 ;;
  esac
}

# An edit in place that ran out of memory changed nothing and left nothing
# beside its source.
untouched() {
  [ ! -f edit.c ] || { cmp -s big.c edit.c && ! compgen -G '.edit.c.ranfel-*' >/dev/null; }
}

# sweep NAME CHECK FROM COMMAND...: from FROM up, a page at a time, until
# the run has succeeded and the margin past it is swept as well.
sweep() {
  local name=$1 check=$2 limit=$3
  shift 3
  local success_at=0 first=$limit started=0
  while :; do
    run_limited "$limit" "$@"
    if [ "$started" = 0 ] && loader_failed; then
      limit=$((limit + step))
      first=$limit
      continue
    fi
    started=1
    runs=$((runs + 1))
    seen["$name $status"]=$((${seen["$name $status"]:-0} + 1))
    if ! "$check"; then
      if [ "$status" -gt 128 ]; then
        fail "$* under $limit KiB: ended by signal $((status - 128))"
      fi
      fail "$* under $limit KiB: status $status without its message"
    fi
    if [ "$status" = 0 ] && [ "$success_at" = 0 ]; then success_at=$limit; fi
    if [ "$success_at" != 0 ] && [ "$limit" -ge $((success_at + margin)) ]; then break; fi
    limit=$((limit + step))
    [ "$limit" -lt $((first + 65536)) ] || fail "$* does not succeed within 64 MiB more than it starts in"
  done
  echo "  $* : $first to $limit KiB, first success at $success_at KiB"
}

branok_start=$(startup_footprint "$branok")
ranfel_start=$(startup_footprint "$ranfel")
echo "branok starts in $branok_start KiB, ranfel in $ranfel_start KiB"

for c in "" -c; do
  for i in "" -i; do
    for e in "" -e; do
      q=all.q
      [ -n "$c" ] && q=all_c.q
      # shellcheck disable=SC2086
      sweep branok branok_ok "$branok_start" "$branok" main.c "@$q" $c $i -o out.lst $e
    done
  done
done
# The web listing: its pages are written on a thread of their own.
for i in "" -i; do
  # shellcheck disable=SC2086
  sweep branok branok_ok "$branok_start" "$branok" main.c @all_c.q -c $i -o out.lst -h site
done

for c in "" -c; do
  for mode in "names.sub big.c" "-X big.c" "-n4 big.c" "-n4 -Mkeep.ign big.c"; do
    # shellcheck disable=SC2086
    sweep ranfel ranfel_ok "$ranfel_start" "$ranfel" $c $mode
  done
done
for mode in "-d names.sub big.c" "-i names.sub edit.c" "-i -n4 edit.c"; do
  # shellcheck disable=SC2086
  sweep ranfel ranfel_ok "$ranfel_start" "$ranfel" -c $mode
done
rm -f edit.c

summary=""
for key in $(printf '%s\n' "${!seen[@]}" | tr ' ' ':' | sort -t: -k1,1 -k2n); do
  summary+=" ${key/:/ status }: ${seen[${key/:/ }]};"
done
echo "memory sweep: $runs runs;$summary"
echo "ok: no run ended by a signal"
