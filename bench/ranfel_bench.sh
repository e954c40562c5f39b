#!/usr/bin/env bash
# ranfel's four modes, without and with -c, beside `tr a-z A-Z` over the
# same C headers, in the same run: the commands take turns round after
# round, each prints its median time, the median of its per-round ratio to
# tr and, with -c, to the same mode without it.  Then the commands at 1, 2,
# 4 and 8 times the input, and the modes of -c whose tables hold the names
# over 0.25 to 2 million distinct names, to show that time grows linearly
# in both.
#
#   bench/ranfel_bench.sh [path/to/ranfel] [megabytes] [rounds]
#
# Defaults: build/ranfel/ranfel, 34 MB, 7 rounds.  Each command writes to a
# file of its own, which its run of the next round replaces, as a command
# run again over its own output does; so no command pays for replacing the
# output of another.  The inputs, the substitution file, the ignore file and
# the outputs go to bench/out/ (not tracked).  Needs bash, awk, sort, stat,
# seq and GNU date.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
ranfel="$(realpath "${1:-$here/../build/ranfel/ranfel}")"
megabytes="${2:-34}"
rounds="${3:-7}"
out="$here/out"
mkdir -p "$out"
input="$out/input.c"

# The input: the system's C headers concatenated in byte order of their
# paths, up to about 2.5 MB (which hold fewer than the 32767 names a report
# can list), the whole repeated up to the size.  A header is left out when
# it holds a NUL byte, when it does not scan cleanly after the header before
# it (an open quote pairing with one far into it overflows the scanner's
# buffer, say), and C++ and test-framework headers are left out.
if [ ! -s "$input" ] || [ "$(stat -c %s "$input")" -lt $((megabytes * 1000000)) ]; then
  : > "$out/one.c"
  prev=/dev/null
  find /usr/include -name '*.h' -type f -size -200k -not -path '*c++*' -not -path '*/gmock/*' \
    -not -path '*/gtest/*' 2>/dev/null | LC_ALL=C sort | while read -r f; do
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
  rm -f "$out/pair.c" "$out/input"[248].c
fi
size=$(stat -c %s "$input")
for k in 2 4 8; do
  if [ ! -s "$out/input$k.c" ] || [ "$(stat -c %s "$out/input$k.c")" -ne $((size * k)) ]; then
    for _ in $(seq "$k"); do cat "$input"; done > "$out/input$k.c"
  fi
done

# A substitution file of 200 names of the input, and the report as ignore file.
"$ranfel" -X "$input" > "$out/report.txt"
awk '/IDENTIFIERS/{on=1; next} /STRINGS/{on=0} on && NF && (++n % 50 == 1) && k++ < 200 {
  print $1 " " $1 "_renamed" }' "$out/report.txt" > "$out/subst.txt"

# Commands 1 to 4 are the four modes; 5 to 8 the same with -c (today's C).
labels=("tr a-z A-Z" "ranfel -X" "ranfel -n6" "ranfel -n6 -M report" "ranfel subst (200 pairs)"
        "ranfel -c -X" "ranfel -c -n6" "ranfel -c -n6 -M report" "ranfel -c subst (200 pairs)")
modes=4
run() {  # command number, input file; output to the command's own scratch file
  case $1 in
    0) tr a-z A-Z < "$2" ;;
    1) "$ranfel" -X "$2" ;;
    2) "$ranfel" -n6 "$2" ;;
    3) "$ranfel" -n6 -M "$out/report.txt" "$2" ;;
    4) "$ranfel" "$out/subst.txt" "$2" ;;
    5) "$ranfel" -c -X "$2" ;;
    6) "$ranfel" -c -n6 "$2" 2> /dev/null ;;  # its warnings are not the product
    7) "$ranfel" -c -n6 -M "$out/report.txt" "$2" 2> /dev/null ;;
    8) "$ranfel" -c "$out/subst.txt" "$2" ;;
  esac > "$out/scratch.$1.out"
}
now() {  # microseconds, without a process of its own where bash has its clock
  if [ -n "${EPOCHREALTIME:-}" ]; then echo "${EPOCHREALTIME/[.,]/}"; else echo $(($(date +%s%N) / 1000)); fi
}
seconds() {  # wall-clock seconds of one run, which replaces its own output of the round before
  local t0 t1
  t0=$(now)
  run "$1" "$2"
  t1=$(now)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.6f\n", d / 1000000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Rounds over one input: commands 0 to last - 1 once per round, in turn.
# Leaves times[c] (the seconds of command c, one line a round) and ratios[c]
# (its time over tr's of the same round).
measure() {
  local file=$1 last=$2 r c t
  times=() ratios=()
  for ((c = 0; c < last; c++)); do times[c]=""; ratios[c]=""; done
  for ((c = 0; c < last; c++)); do run "$c" "$file"; done  # the page cache warm, each output there
  for ((r = 0; r < rounds; r++)); do
    local floor
    for ((c = 0; c < last; c++)); do
      t=$(seconds "$c" "$file")
      [ "$c" = 0 ] && floor=$t
      times[c]+="$t"$'\n'
      ratios[c]+="$(awk -v a="$t" -v b="$floor" 'BEGIN { printf "%.4f", a / b }')"$'\n'
    done
  done
}

printf 'input: %s, %.1f MB; %d rounds, the commands in turn; medians\n\n' "$input" \
  "$(awk -v s="$size" 'BEGIN { print s / 1000000 }')" "$rounds"
measure "$input" "${#labels[@]}"
printf '%-28s %9s %9s %9s %11s\n' "command" "seconds" "MB/s" "x tr" "x without"
for c in "${!labels[@]}"; do
  t=$(printf '%s' "${times[c]}" | median)
  x=$(printf '%s' "${ratios[c]}" | median)
  w=""
  if [ "$c" -gt "$modes" ]; then  # -c over the same mode without it, round by round
    w=$(paste <(printf '%s' "${times[c]}") <(printf '%s' "${times[c - modes]}") |
        awk '{ printf "%.4f\n", $1 / $2 }' | median)
    w=$(printf '%.2f' "$w")
  fi
  printf '%-28s %9.3f %9.1f %9.2f %11s\n' "${labels[c]}" "$t" \
    "$(awk -v s="$size" -v t="$t" 'BEGIN { print s / 1000000 / t }')" "$x" "$w"
done

echo
echo "growth: median seconds at 1, 2, 4 and 8 times the input, and the 8x time over 8 times the 1x"
declare -A at
for k in 1 2 4 8; do
  file=$input
  [ "$k" = 1 ] || file="$out/input$k.c"
  measure "$file" "${#labels[@]}"
  for c in "${!labels[@]}"; do at[$c,$k]=$(printf '%s' "${times[c]}" | median); done
done
printf '%-28s %9s %9s %9s %9s %9s\n' "command" "1x" "2x" "4x" "8x" "8x/(8*1x)"
for c in "${!labels[@]}"; do
  printf '%-28s %9.3f %9.3f %9.3f %9.3f %9.2f\n' "${labels[c]}" "${at[$c,1]}" "${at[$c,2]}" "${at[$c,4]}" \
    "${at[$c,8]}" "$(awk -v a="${at[$c,8]}" -v b="${at[$c,1]}" 'BEGIN { print a / (8 * b) }')"
done

# The growth in names: sources that hold 0.25 to 2 million distinct names
# of 12 characters (each met twice on its line), and with -c the three
# modes whose tables hold them: truncation to 10 characters, which notes
# every name (none are cut alike), the same with all the names in the
# ignore file, and substitution with a pair for each.  The extraction is
# left out: its report holds at most 32,767 names.
names_labels=("ranfel -c -n10" "ranfel -c -n10 -M names" "ranfel -c subst (a pair each)")
names_run() {  # command number, count; output to the command's own file
  local base="$out/names$2"
  case $1 in
    0) "$ranfel" -c -n10 "$base.c" ;;
    1) "$ranfel" -c -n10 -M "$base.ign" "$base.c" ;;
    2) "$ranfel" -c "$base.sub" "$base.c" ;;
  esac > "$out/scratch.names$1.out"
}
counts=(250000 500000 1000000 2000000)
for n in "${counts[@]}"; do
  [ -s "$out/names$n.sub" ] && continue
  # name i: v, 7 letters of (i times an odd number, modulo 2^32), 4 of i
  awk -v n="$n" -v base="$out/names$n" 'function letters(x, k,   s) {
      s = ""; while (k-- > 0) { s = s sprintf("%c", 97 + x % 26); x = int(x / 26) } return s }
    BEGIN { for (i = 0; i < n; ++i) {
      name = "v" letters((i * 2654435761) % 4294967296, 7) letters(i, 4)
      print "int " name " = " name " + 1;" > (base ".c")
      print name > (base ".ign")
      print name " " name "_r" > (base ".sub") } }'
done
echo
echo "names: median seconds at 0.25, 0.5, 1 and 2 million distinct names, and the seconds per million at 2 million over those at 0.25"
declare -A named
for n in "${counts[@]}"; do
  for ((c = 0; c < ${#names_labels[@]}; c++)); do names_run "$c" "$n"; done  # warm, each output there
  declare -a name_times=()
  for ((r = 0; r < rounds; r++)); do
    for ((c = 0; c < ${#names_labels[@]}; c++)); do
      t0=$(now)
      names_run "$c" "$n"
      t1=$(now)
      name_times[c]+="$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.6f", d / 1000000 }')"$'\n'
    done
  done
  for ((c = 0; c < ${#names_labels[@]}; c++)); do named[$c,$n]=$(printf '%s' "${name_times[c]}" | median); done
  unset name_times
done
printf '%-30s %9s %9s %9s %9s %9s\n' "command" "0.25 M" "0.5 M" "1 M" "2 M" "per M"
for ((c = 0; c < ${#names_labels[@]}; c++)); do
  printf '%-30s %9.3f %9.3f %9.3f %9.3f %9.2f\n' "${names_labels[c]}" "${named[$c,250000]}" "${named[$c,500000]}" \
    "${named[$c,1000000]}" "${named[$c,2000000]}" \
    "$(awk -v a="${named[$c,2000000]}" -v b="${named[$c,250000]}" 'BEGIN { print (a / 2) / (b / 0.25) }')"
done
rm -f "$out"/scratch.names*.out

# The edit in place.  The tree is the system's headers that scan cleanly,
# in their folders, up to 10 MB; the substitution renames 200 of their
# names.  Each -i run starts from a fresh copy of the tree (the copy is not
# timed), so that every run changes the same files.
tree="$out/tree"
if [ ! -d "$out/tree0" ]; then
  mkdir -p "$out/tree0"
  total=0
  find /usr/include -name '*.h' -type f -size -200k -not -path '*c++*' -not -path '*/gmock/*' \
    -not -path '*/gtest/*' 2>/dev/null | LC_ALL=C sort | while read -r f; do
    [ "$total" -lt 10000000 ] || break
    tr -d '\000' < "$f" | cmp -s - "$f" || continue
    "$ranfel" -c -X "$f" > /dev/null 2>&1 || continue
    rel=${f#/usr/include/}
    mkdir -p "$out/tree0/$(dirname "$rel")"
    cp "$f" "$out/tree0/$rel"
    total=$((total + $(stat -c %s "$f")))
  done || true
fi
(cd "$out/tree0" && find . -type f | LC_ALL=C sort) > "$out/tree.list"
(cd "$out/tree0" && "$ranfel" -c -X -F <(head -200 "$out/tree.list")) |
  awk '/IDENTIFIERS/{on=1; next} /STRINGS/{on=0} on && NF && (++n % 20 == 1) && k++ < 200 {
    print $1 " " $1 "_renamed" }' > "$out/tree.sub"
edit_labels=("ranfel -c subst to stdout" "ranfel -c -i subst" "ranfel -c -d subst")
edit_run() {  # command number
  (cd "$tree" && case $1 in
    0) "$ranfel" -c "$out/tree.sub" -F "$out/tree.list" > "$out/scratch.out" ;;
    1) "$ranfel" -c -i "$out/tree.sub" -F "$out/tree.list" 2> /dev/null ;;
    2) "$ranfel" -c -d "$out/tree.sub" -F "$out/tree.list" > "$out/scratch.out" 2> /dev/null ;;
  esac)
}
fresh_tree() { rm -rf "$tree"; cp -a "$out/tree0" "$tree"; sync; }
fresh_tree
summary=$(cd "$tree" && "$ranfel" -c -d "$out/tree.sub" -F "$out/tree.list" 2>&1 > /dev/null)
echo
printf 'edit in place: %s files, %.1f MB; %s\n' "$(wc -l < "$out/tree.list")" \
  "$(du -sb "$out/tree0" | awk '{ print $1 / 1000000 }')" "${summary#ranfel: }"
declare -a edit_times=() edit_ratios=()
for ((r = 0; r < rounds; r++)); do
  for c in 0 1 2; do
    fresh_tree
    t0=$(now)
    edit_run "$c"
    t1=$(now)
    t=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.6f", d / 1000000 }')
    [ "$c" = 0 ] && floor=$t
    edit_times[c]+="$t"$'\n'
    edit_ratios[c]+="$(awk -v a="$t" -v b="$floor" 'BEGIN { printf "%.4f", a / b }')"$'\n'
  done
done
printf '%-28s %9s %11s\n' "command" "seconds" "x stdout"
for c in 0 1 2; do
  printf '%-28s %9.3f %11.2f\n' "${edit_labels[c]}" "$(printf '%s' "${edit_times[c]}" | median)" \
    "$(printf '%s' "${edit_ratios[c]}" | median)"
done
rm -rf "$tree"
rm -f "$out"/scratch*.out
