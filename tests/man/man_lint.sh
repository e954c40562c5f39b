#!/usr/bin/env bash
# The manual pages format without a single warning: groff's man macros with
# all warnings on, and mandoc's lint (installed from Debian when missing; the
# check is skipped only when it cannot be installed).
#   man_lint.sh PAGE...
set -uo pipefail
status=0
if ! command -v mandoc >/dev/null; then
  apt-get install -y -q mandoc >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q mandoc >/dev/null 2>&1; }
fi
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$out" ]; then echo "groff: $out"; status=1; fi
  if command -v mandoc >/dev/null; then
    out=$(mandoc -T lint -W warning "$page" 2>&1)
    if [ -n "$out" ]; then echo "mandoc: $out"; status=1; fi
  else
    echo "mandoc not installable here: $page not linted by mandoc"
  fi
done
exit $status
