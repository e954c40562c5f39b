#!/usr/bin/env bash
# Times the lister on a generated C source of about 30,000 lines with a few
# thousand distinct names, listed with its table into a list file.
# Usage: bench/branok_bench.sh [path/to/branok]   (default: build/branok/branok)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
branok=$(realpath "${1:-$here/../build/branok/branok}")
work="$here/out/branok"
mkdir -p "$work"
cd "$work"

# 1000 functions of 30 lines each, about 3400 distinct names.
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
lines=$(wc -l < big.c)

best=""
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$branok" big.c -o big.lst > /dev/null
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
names=$(grep -a '^Unique    Symbols' big.lst | awk '{print $3}')
printf 'branok: %d lines, %s distinct names, listing and table into a list file: best of 5 runs %d ms\n' \
  "$lines" "$names" "$best"
