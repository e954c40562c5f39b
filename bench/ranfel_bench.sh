#!/usr/bin/env bash
# Throughput of ranfel's three modes over at least 20 MB of real C headers,
# beside `tr a-z A-Z` over the same file as the floor.
#
#   bench/ranfel_bench.sh [path/to/ranfel] [megabytes]
#
# The input, a substitution file, the ignore file and all outputs go to
# bench/out/ (not tracked).  Each command runs three times; the best time counts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ranfel="${1:-$here/../build/ranfel/ranfel}"
megabytes="${2:-24}"
out="$here/out"
mkdir -p "$out"
input="$out/input.c"

# The input: the system's C headers concatenated (about 2.5 MB of them, which hold fewer than the 32767 names a
# report can list), the
# whole repeated up to the size.  A header is left out when it holds a NUL
# byte, or when a quote left open at its end would pair with one in the next
# header so far away that the scanner's buffer overflows.  C++ headers
# are left out.
if [ ! -s "$input" ] || [ "$(stat -c %s "$input")" -lt $((megabytes * 1000000)) ]; then
  : > "$out/one.c"
  prev=/dev/null
  find /usr/include -name '*.h' -type f -size -200k -not -path '*c++*' -not -path '*/gmock/*' -not -path '*/gtest/*' 2>/dev/null | LC_ALL=C sort | while read -r f; do
    [ "$(stat -c %s "$out/one.c")" -lt 2500000 ] || break
    tr -d '\000' < "$f" | cmp -s - "$f" || continue
    cat "$prev" "$f" > "$out/pair.c"
    "$ranfel" -X "$out/pair.c" > /dev/null 2>&1 || continue
    cat "$f" >> "$out/one.c"
    prev="$f"
  done || true  # find stops early on a closed pipe
  cat "$out/one.c" "$out/one.c" > "$out/pair.c"
  "$ranfel" -X "$out/pair.c" > /dev/null  # the whole, and its repetition, scan cleanly
  : > "$input"
  while [ "$(stat -c %s "$input")" -lt $((megabytes * 1000000)) ]; do cat "$out/one.c" >> "$input"; done
  rm -f "$out/pair.c"
fi
size=$(stat -c %s "$input")

# A substitution file of 200 names of the input, and the report as ignore file.
"$ranfel" -X "$input" > "$out/report.txt"
awk '/IDENTIFIERS/{on=1; next} /STRINGS/{on=0} on && NF && (++n % 50 == 1) && k++ < 200 {
  print $1 " " $1 "_renamed" }' "$out/report.txt" > "$out/subst.txt"

best_time() {  # best of three wall-clock seconds of a shell command
  local best=""
  for _ in 1 2 3; do
    local t0 t1 t
    t0=$(date +%s.%N)
    bash -c "$1"
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

floor=$(best_time "tr a-z A-Z < '$input' > '$out/tr.out'")
printf 'input: %s, %.1f MB\n\n' "$input" "$(echo "$size / 1000000" | bc -l)"
printf '%-34s %9s %9s %9s\n' "command" "seconds" "MB/s" "x floor"
report() {
  printf '%-34s %9.3f %9.1f %9.2f\n' "$1" "$2" "$(echo "$size / 1000000 / $2" | bc -l)" \
    "$(echo "$2 / $floor" | bc -l)"
}
report "tr a-z A-Z (floor)" "$floor"
report "ranfel subst (substituting)" "$(best_time "'$ranfel' '$out/subst.txt' '$input' > '$out/subst.out'")"
report "ranfel -X (extracting)" "$(best_time "'$ranfel' -X '$input' > '$out/extract.out'")"
report "ranfel -n6 -M report (truncating)" "$(best_time "'$ranfel' -n6 -M '$out/report.txt' '$input' > '$out/trunc.out'")"
report "ranfel -n6 (truncating, no names)" "$(best_time "'$ranfel' -n6 '$input' > '$out/trunc0.out'")"
