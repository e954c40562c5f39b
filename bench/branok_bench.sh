#!/usr/bin/env bash
# The lister beside the simplest tools that make the same pass over a C
# source: `pr -n` numbers its lines, `ctags -x` cross-references its names.
# Each round runs every command once, in turn, so that a machine whose speed
# drifts slows them alike; a time is the median over the rounds, a ratio
# the median of the rounds' own ratios.  The lister also runs with -c (today's
# C), beside itself without it, with -c -x, the reference export beside the
# list file, and with -c -h, the web listing beside the list file, each beside
# -c alone.  Last a real project with its includes: gnulib's lib/ (Debian's
# gnulib) with -c -i, the list file alone and with the web listing beside it.
#
#   bench/branok_bench.sh [path/to/branok]     (default: build/branok/branok)
#   ROUNDS=15 bench/branok_bench.sh            (default 9, at least 7)
#   CURL_SRC=dir bench/branok_bench.sh         (also curl's lib/ and src/ from
#                                               the unpacked source tree dir)
#
# Inputs, made in bench/out/branok/:
#   headers.c  the headers under /usr/include/postgresql (the C interface of
#              the PostgreSQL client library, Debian's libpq-dev), in byte
#              order of their paths, joined whole and over again as long as
#              the whole stays within 2,850,000 bytes: real headers with
#              fewer than 5,000 names
#   big.c      a generated source of 30,000 lines with about 3,500 names
#   system.c   the C library's and the kernel's headers (/usr/include/*.h,
#              then the machine's own directory such as x86_64-linux-gnu,
#              linux and asm-generic), in byte order of their paths, whole,
#              as long as they hold at most 6,000 words, joined over again
#              while the whole stays within 3,000,000 bytes
# and 2, 4 and 8 copies of each for the growth of the time; with -c, sources
# of 250,000 to 2,000,000 distinct names; a directory of 50,000 files with a
# source that includes 2,000 files that are nowhere; and in
# bench/out/branok/project/ a copy of gnulib's lib/ with a queue of its C
# files, #qpath to itself and to /usr/include.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
branok=$(realpath "${1:-$here/../build/branok/branok}")
rounds=${ROUNDS:-9}
[ "$rounds" -ge 7 ] || { echo "ROUNDS must be at least 7" >&2; exit 2; }
work="$here/out/branok"
mkdir -p "$work"
cd "$work"

# The headers, and universal-ctags to compare with, come from Debian.
if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
  (apt-get update && apt-get install -y universal-ctags) >/dev/null
fi
if [ -z "$(find /usr/include/postgresql -name '*.h' 2>/dev/null | head -1)" ]; then
  (apt-get update && apt-get install -y libpq-dev) >/dev/null
fi
if [ ! -d /usr/share/gnulib/lib ]; then
  (apt-get update && apt-get install -y gnulib) >/dev/null
fi
command -v script >/dev/null || { echo "script (util-linux) is needed" >&2; exit 2; }

# Whole headers only, so that no copy starts inside a comment the one
# before it left open (the lister's comments nest).
find /usr/include/postgresql -name '*.h' | sort > set.txt
: > headers.c
size=0
while :; do
  while read -r h; do
    hsize=$(wc -c < "$h")
    [ $((size + hsize)) -le 2850000 ] || break 2
    cat "$h" >> headers.c
    size=$((size + hsize))
  done < set.txt
done

# The system's headers in the order of their paths, whole, none whose
# comments would run on into the next one (the lister's comments nest), as
# long as they hold at most 6,000 words (counted as the shell's
# tools see them, with the words of comments; about 2,600 names here), that set
# joined over again while the whole stays within 3,000,000 bytes.
{
  find /usr/include -maxdepth 1 -name '*.h'
  find /usr/include/*-linux-gnu /usr/include/linux /usr/include/asm-generic -name '*.h' 2>/dev/null
} | sort > system-set.txt
: > system-once.c
while read -r h; do
  balanced=$(awk '{ o += gsub(/\/\*/, "&"); c += gsub(/\*\//, "&") } END { print (o == c) }' "$h")
  [ "$balanced" = 1 ] || continue
  words=$(cat system-once.c "$h" | grep -aoE '[A-Za-z_][A-Za-z0-9_]*' | sort -u | wc -l)
  [ "$words" -le 6000 ] || break
  cat "$h" >> system-once.c
done < system-set.txt
: > system.c
while [ $(($(wc -c < system.c) + $(wc -c < system-once.c))) -le 3000000 ]; do
  cat system-once.c >> system.c
done

# 1000 functions of 30 lines each, about 3,500 distinct names.
awk 'BEGIN {
  srand(7);
  for (f = 0; f < 1000; f++) {
    printf "/* function %d: a comment with \"quotes\" and words in it */\n", f;
    printf "static int fn_%d(int arg_%d, char *buf_%d)\n{\n", f, f % 97, f % 89;
    printf "    int count_%d = 0, total_%d = 0;\n", f % 300, f % 200;
    for (l = 0; l < 24; l++) {
      a = int(rand() * 1500); b = int(rand() * 300);
      printf "    value_%d = table_%d[count_%d] + 0x%x; /* step %d */\n", a, b, f % 300, l, l;
    }
    printf "    return total_%d;\n}\n", f % 200;
  }
}' > big.c
for base in headers big system; do
  for n in 2 4 8; do
    for ((i = 0; i < n; i++)); do cat "$base.c"; done > "$base$n.c"
  done
done

# Sources of distinct names, four a line, for the growth of the table of -c.
for n in 250000 500000 1000000 2000000; do
  [ -f "names$n.c" ] || awk -v n=$n 'BEGIN {
    for (i = 0; i < n; i += 4) printf "int n%d, n%d, n%d, n%d;\n", i, i + 1, i + 2, i + 3
  }' > "names$n.c"
done

# 50,000 files, and a source that includes 2,000 that are not among them.
if [ ! -f many/file_50000.h ]; then
  rm -rf many
  mkdir many
  (cd many && seq -f 'file_%g.h' 1 50000 | xargs touch)
fi
seq -f '#include "missing_%g.h"' 1 2000 > many/main.c

# The commands on $in; each leaves its product in a file, as the lister does.
out=out.lst
lister() { "$branok" "$in" -o "$out" > console.txt; }
lister_c() { "$branok" "$in" -c -o "$out" > console.txt; }  # today's C
lister_x() { "$branok" "$in" -c -o "$out" -x refs.txt > console.txt; }  # and the export
lister_h() { "$branok" "$in" -c -o "$out" -h site > console.txt; }  # and the web listing
numberer() { pr -n "$in" > pr.out; }
xref() { ctags -x --language-force=C "$in" > ctags.out; }
lister_pty() { script -q -c "'$branok' '$in' -o '$out'" /dev/null < /dev/null > pty.txt; }
numberer_pty() { script -q -c "pr -n '$in' > pr.out" /dev/null < /dev/null > pty.txt; }

# timed LABEL ROUND COMMAND: runs the command and appends "LABEL ROUND
# microseconds" to times.txt.
timed() {
  local label=$1 round=$2 start end
  shift 2
  start=${EPOCHREALTIME/./}
  "$@"
  end=${EPOCHREALTIME/./}
  echo "$label $round $((end - start))" >> times.txt
}

# Reads times.txt; med_time(label) and med_ratio(label, label) in ms and x.
medians='
  { t[$1, $2] = $3; if ($2 + 0 > rounds) rounds = $2 + 0 }
  function median(a, n,   i, j, x) {
    for (i = 2; i <= n; i++) {
      x = a[i]
      for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]
      a[j + 1] = x
    }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function med_time(label,   r, a) {
    for (r = 1; r <= rounds; r++) a[r] = t[label, r]
    return median(a, rounds) / 1000
  }
  function med_ratio(x, y,   r, a) {
    for (r = 1; r <= rounds; r++) a[r] = t[x, r] / t[y, r]
    return median(a, rounds)
  }'

report() {
  awk "$medians"'
    function line(text, label, lister, what) {
      printf "  %-34s %8.1f ms", text, med_time(label)
      if (lister != "") printf "   branok / %-8s %5.2fx", what, med_ratio(lister, label)
      printf "\n"
    }
    END {
      line("branok -o, console to a file", "lister", "", "")
      line("pr -n", "numberer", "lister", "pr -n")
      line("ctags -x --language-force=C", "xref", "lister", "ctags -x")
      line("branok -o, console in a pty", "lister_pty", "", "")
      line("pr -n in a pty", "numberer_pty", "lister_pty", "pr -n")
      printf "  %-34s %8.1f ms   branok -c / branok %5.2fx\n", "branok -c -o, console to a file",
             med_time("lister_c"), med_ratio("lister_c", "lister")
      printf "  %-34s %8.1f ms   -c -x / -c         %5.2fx\n", "branok -c -o -x refs.txt",
             med_time("lister_x"), med_ratio("lister_x", "lister_c")
      printf "  %-34s %8.1f ms   -c -h / -c         %5.2fx\n", "branok -c -o -h site",
             med_time("lister_h"), med_ratio("lister_h", "lister_c")
    }' times.txt
}

# site_figures DIR: the pages of a web listing, their bytes, the largest.
site_figures() {
  find "$1" -type f -printf '%s %P\n' | sort -n | awk '
    { n++; total += $1; big = $1; name = $2 }
    END { printf "%d pages, %.1f MB, the largest %s (%d bytes)", n, total / 1e6, name, big }'
}

# compare INPUT TITLE: the commands on INPUT, round after round; the
# times of the rounds stay in times-INPUT.txt.
compare() {
  in=$1
  lister
  local names
  names=$(grep -a '^Unique    Symbols' "$out" | awk '{print $3}')
  printf '%s: %d bytes, %d lines, %s names; %d rounds\n' \
    "$2" "$(wc -c < "$in")" "$(wc -l < "$in")" "$names" "$rounds"
  numberer; xref; lister_pty; numberer_pty; lister_c; lister_x; lister_h  # one run of each before the rounds
  : > times.txt
  for ((r = 1; r <= rounds; r++)); do
    for name in lister numberer xref lister_pty numberer_pty lister_c lister_x lister_h; do
      timed "$name" "$r" "$name"
    done
  done
  report
  printf '  the export: %d lines, %d bytes; the web listing: %s\n' "$(wc -l < refs.txt)" "$(wc -c < refs.txt)" \
    "$(site_figures site)"
  cp times.txt "times-${in%.c}.txt"
}

compare headers.c "(a) the PostgreSQL client headers"
compare big.c "(b) the generated source"
compare system.c "(c) the C library's and the kernel's headers"

# Each input 1, 2, 4 and 8 times over, each into a list file of its own.
# Every run starts with the disk written out, so that none pays for the
# pages a larger one left to write.
: > times.txt
for ((r = 1; r <= rounds; r++)); do
  for base in headers big system; do
    for n in 1 2 4 8; do
      in=$base.c
      [ "$n" = 1 ] || in="$base$n.c"
      out="out$n.lst"
      sync
      timed "$base$n" "$r" lister
    done
  done
done
cp times.txt times-growth.txt
echo "growth: each input 1, 2, 4 and 8 times over, branok -o with the console to a file"
awk "$medians"'
  END {
    split("headers big system", bases, " ")
    split("(a) (b) (c)", names, " ")
    for (b = 1; b <= 3; b++)
      for (n = 1; n <= 8; n *= 2) {
        m = med_time(bases[b] n)
        if (n == 1) base = m
        printf "  %s %dx %8.1f ms   %5.2f times the 1x time, %6.1f ms per copy\n",
               names[b], n, m, m / base, m / n
      }
  }' times.txt

# With -c, the growth with the number of names: every name once, so that
# the table and its report hold them all.
name_rounds=$(( rounds < 5 ? rounds : 5 ))
: > times.txt
for ((r = 1; r <= name_rounds; r++)); do
  for n in 250000 500000 1000000 2000000; do
    in="names$n.c"
    out=names.lst
    timed "names$n" "$r" lister_c
  done
done
cp times.txt times-names.txt
echo "growth: -c with 250,000 to 2,000,000 distinct names, $name_rounds rounds"
awk "$medians"'
  END {
    for (n = 250000; n <= 2000000; n *= 2) {
      m = med_time("names" n)
      if (n == 250000) base = m
      printf "  %7d names %8.1f ms   %5.2f times the first, %5.3f us a name\n", n, m, m / base,
             m * 1000 / n
    }
  }' times.txt

# Includes that are nowhere, each looked for in a directory of 50,000
# names regardless of letter case: with -i, in both modes.
: > times.txt
include_search() { (cd many && "$branok" main.c -i $flags -o ../incl.lst > ../console.txt); }
for ((r = 1; r <= name_rounds; r++)); do
  flags=; timed include "$r" include_search
  flags=-c; timed include_c "$r" include_search
done
cp times.txt times-include.txt
echo "include search: 2,000 includes not found, a directory of 50,000 files, $name_rounds rounds"
awk "$medians"'
  function line(text, label,   m) {
    m = med_time(label)
    printf "  %-10s %8.1f ms   %s\n", text, m, m < 1000 ? "within a second" : "MORE THAN A SECOND"
  }
  END { line("branok -i", "include"); line("branok -c -i", "include_c") }' times.txt

# project_rounds DIR TITLE: the queue DIR/all.q listed in DIR with -c -i,
# the list file alone and with the web listing beside it, round after round.
project_rounds() {
  local dir=$1 title=$2
  list_o() { (cd "$dir" && "$branok" @all.q -c -i -o "$dir.lst" > console.txt); }
  list_h() { (cd "$dir" && "$branok" @all.q -c -i -o "$dir.lst" -h site > console.txt); }
  list_o; list_h
  : > times.txt
  for ((r = 1; r <= rounds; r++)); do
    timed "${dir}_o" "$r" list_o
    timed "${dir}_h" "$r" list_h
  done
  cp times.txt "times-$dir.txt"
  printf '%s with its includes: %s; %d rounds\n' "$title" \
    "$(grep -o '[0-9]* files, [0-9]* lines, [0-9]* names' "$dir/site/index.html")" "$rounds"
  awk -v o="${dir}_o" -v h="${dir}_h" "$medians"'
    END {
      printf "  %-34s %8.1f ms\n", "branok -c -i -o", med_time(o)
      printf "  %-34s %8.1f ms   -h beside -o / -o  %5.2fx\n", "branok -c -i -o -h site", med_time(h), med_ratio(h, o)
    }' times.txt
  echo "  the web listing: $(site_figures "$dir/site")"
}

# The queue of a project copied into DIR: #qpath to each directory given
# and to the system's headers, then the C files under the directories
# given.
project_queue() {
  local dir=$1 d
  shift
  {
    for d in "$@"; do echo "#qpath \"$d\""; done
    echo '#qpath "/usr/include"'
    echo "#qpath \"/usr/include/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)\""
  } > "$dir/all.q"
}

# (d) A real project with its includes: gnulib's lib/.
rm -rf project
mkdir project
cp -r /usr/share/gnulib/lib project/
project_queue project lib
(cd project && find lib -name '*.c' | sort) >> project/all.q
project_rounds project "(d) gnulib lib/"

# (e) Where CURL_SRC names an unpacked curl source tree (Debian's
# curl_7.88.1.orig.tar.gz, say): its lib/ and src/ with their includes.
if [ -n "${CURL_SRC:-}" ] && [ -d "$CURL_SRC/lib" ] && [ -d "$CURL_SRC/src" ]; then
  rm -rf curl
  mkdir curl
  cp -r "$CURL_SRC/include" "$CURL_SRC/lib" "$CURL_SRC/src" curl/
  project_queue curl include lib src
  (cd curl && find lib src -name '*.c' | sort) >> curl/all.q
  project_rounds curl "(e) curl lib/ and src/"
fi

if [ -x /usr/bin/time ]; then
  for in in headers.c big.c system.c; do
    /usr/bin/time -f '%M' -o peak.txt "$branok" "$in" -o out.lst > console.txt
    echo "peak memory of branok on $in: $(cat peak.txt) KB"
  done
  /usr/bin/time -f '%M' -o peak.txt "$branok" names2000000.c -c -o names.lst > console.txt
  echo "peak memory of branok -c on 2,000,000 names: $(cat peak.txt) KB"
  /usr/bin/time -f '%M' -o peak.txt sh -c 'cd project && exec "$0" @all.q -c -i -o project.lst > console.txt' "$branok"
  plain=$(cat peak.txt)
  /usr/bin/time -f '%M' -o peak.txt sh -c 'cd project && exec "$0" @all.q -c -i -o project.lst -h site > console.txt' "$branok"
  echo "peak memory on (d): $plain KB, with -h $(cat peak.txt) KB"
  # The export's memory does not grow with the references: with -c, the
  # peak with -x beside the peak without it, on (a) and on (a) 8 times over.
  for in in headers.c headers8.c; do
    /usr/bin/time -f '%M' -o peak.txt "$branok" "$in" -c -o out.lst > console.txt
    plain=$(cat peak.txt)
    /usr/bin/time -f '%M' -o peak.txt "$branok" "$in" -c -o out.lst -x refs.txt > console.txt
    export_peak=$(cat peak.txt)
    /usr/bin/time -f '%M' -o peak.txt "$branok" "$in" -c -o out.lst -h site > console.txt
    echo "peak memory with -c on $in: $plain KB, with -x $export_peak KB ($(wc -l < refs.txt) export lines)," \
      "with -h $(cat peak.txt) KB"
  done
fi
