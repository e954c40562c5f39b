#!/usr/bin/env bash
# Two builds of the lister side by side: every output of the new one must be
# the old one's, byte for byte.  Each run is made twice in the same empty
# directory, once by each build, and the exit status, standard output, the
# list file, the log, the export and the web site are compared.
#
#   bench/branok_compare.sh OLD [NEW]
#
# OLD is a branok binary or a git revision (main, say), which is then built
# from its sources in bench/out/compare/old; NEW defaults to
# build/branok/branok.  MAX_HEADERS=N takes only the first N headers.
#
# The inputs:
#   - every C header under /usr/include (C++ headers left out), 20 a run, in
#     the flag sets -o, -r, -l, -i, -w 40, -e and -s, each with and without
#     -c, and -c with -x and with -h;
#   - the top-level headers, one a run, with -i and a queue file whose
#     #qpath makes /usr/include an alternate directory, so that their
#     includes are followed, and the same with -c;
#   - the benchmark's inputs (bench/out/branok/*.c, when the benchmark has
#     run), in every flag set;
#   - 300 generated sources that mix the bytes the reader treats apart:
#     slashes, asterisks, backslashes, quotes, line ends, carriage returns,
#     Ctrl-Z, NUL, number signs, long names and include lines.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
new=$(realpath "${2:-$repo/build/branok/branok}")
work="$here/out/compare"
mkdir -p "$work"

old=${1:?usage: branok_compare.sh OLD-BINARY-OR-REVISION [NEW]}
if [ ! -x "$old" ]; then
  src="$work/old"
  rm -rf "$src"
  mkdir -p "$src"
  git -C "$repo" archive "$old" | tar -x -C "$src"
  cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$src/build" -j4 --target branok > /dev/null
  old="$src/build/branok/branok"
fi
old=$(realpath "$old")

run_dir=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT
runs=0
differences=0

# one BINARY ARGS...: runs in the empty run directory and leaves what it
# made in $run_dir/BINARY-NAME.out (a listing of every file and its bytes).
one() {
  local bin=$1 dest=$2
  shift 2
  rm -rf "$run_dir/cwd"
  mkdir "$run_dir/cwd"
  [ -z "${queue_text:-}" ] || printf '%s' "$queue_text" > "$run_dir/cwd/in.q"
  local status=0
  (cd "$run_dir/cwd" && "$bin" "$@" > stdout.txt 2> stderr.txt < /dev/null) || status=$?
  {
    echo "status $status"
    (cd "$run_dir/cwd" && find . -type f | sort | while read -r f; do
      echo "== $f"
      cat "$f"
    done)
  } > "$dest"
}

# compare ARGS...: the run by both builds.
compare() {
  one "$old" "$run_dir/old.out" "$@"
  one "$new" "$run_dir/new.out" "$@"
  runs=$((runs + 1))
  if ! cmp -s "$run_dir/old.out" "$run_dir/new.out"; then
    differences=$((differences + 1))
    local keep="$work/difference-$differences"
    mkdir -p "$keep"
    cp "$run_dir/old.out" "$run_dir/new.out" "$keep/"
    printf '%s\n' "$*" > "$keep/args"
    echo "DIFFERENT: $* (kept in $keep)"
  fi
}

flag_sets=("" "-r" "-l" "-i" "-w 40" "-e" "-s")

# every_flag_set FILES...: the files in each flag set, with and without -c.
every_flag_set() {
  local flags
  for flags in "${flag_sets[@]}"; do
    if [ "$flags" = "-s" ]; then
      # shellcheck disable=SC2086
      compare "$@" $flags
      # shellcheck disable=SC2086
      compare -c "$@" $flags
    else
      # shellcheck disable=SC2086
      compare "$@" -o out.lst $flags
      # shellcheck disable=SC2086
      compare -c "$@" -o out.lst $flags
    fi
  done
  compare -c "$@" -o out.lst -x refs.txt
  compare -c "$@" -i -x refs.txt -h site
}

# The headers, 20 a run.
mapfile -t headers < <(find /usr/include -name '*.h' -not -path '*/c++/*' | sort)
[ -z "${MAX_HEADERS:-}" ] || headers=("${headers[@]:0:$MAX_HEADERS}")
for ((i = 0; i < ${#headers[@]}; i += 20)); do
  every_flag_set "${headers[@]:i:20}"
done
echo "headers: ${#headers[@]} in $runs runs, $differences different"

# Top-level headers with their includes followed from /usr/include.
for h in /usr/include/*.h; do
  name=$(basename "$h")
  queue_text=$(printf '#qpath1 "/usr/include/"\n%s\n' "$name")
  compare @in.q -i -o out.lst -e
  queue_text=$(printf '#qpath "/usr/include/"\n%s\n' "$name")
  compare -c @in.q -i -o out.lst -e
done
queue_text=
echo "with includes: $runs runs, $differences different"

# The benchmark's inputs, when they are there.
for f in "$here"/out/branok/headers.c "$here"/out/branok/big.c "$here"/out/branok/system.c; do
  [ -f "$f" ] && every_flag_set "$f"
done
echo "benchmark inputs: $runs runs, $differences different"

# Generated sources.
python3 - "$run_dir/gen" <<'EOF'
import os, random, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(20)
pieces = ["/", "*", "/*", "*/", "\\", "\\\n", '"', "'", "\n", "\r\n", "\r", "\x1a", "\0",
          "#", "#include", "#include <a.h>", '#include "b.h"', "#qpath1", "0x1F", "12L",
          " ", "\t", "\f", "x", "Int", "while", "_q", "a_very_long_name_of_forty_characters_x",
          "\x80\xff", "..", "a/b", "x/**/y", "//", "\n" * 3]
for n in range(300):
    text = "".join(rnd.choice(pieces) for _ in range(rnd.randint(1, 4000)))
    if n % 3 == 0:  # without Ctrl-Z, so that the whole file is read
        text = text.replace("\x1a", "")
    with open(os.path.join(out, "g%03d.c" % n), "wb") as f:
        f.write(text.encode("latin-1"))
EOF
printf 'int a;\n' > "$run_dir/gen/a.h"
printf 'int b;\n' > "$run_dir/gen/b.h"
for g in "$run_dir"/gen/g*.c; do
  for flags in "" "-r" "-i" "-w 31" "-e"; do
    # shellcheck disable=SC2086
    compare "$g" -o out.lst $flags
  done
  compare -c "$g" -o out.lst -x refs.txt
done
echo "generated: $runs runs in all, $differences different"
[ "$differences" -eq 0 ]
