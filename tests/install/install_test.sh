#!/usr/bin/env bash
# The programs as a user installs them: `cmake --install` into a scratch
# prefix, or the Debian package made by cpack and unpacked with dpkg -x.
# Either way the installed branok and ranfel run on the bundled example and
# the manual pages are where man looks for them.  lintian checks the package
# when it can be installed.
#   install_test.sh BUILD_DIR SOURCE_DIR prefix|deb
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
how=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# apt-get install of a test tool; false when it cannot be had.
have_tool() {
  command -v "$1" >/dev/null && return 0
  { apt-get install -y -q "$2" || { apt-get update -q && apt-get install -y -q "$2"; }; } \
    >"$scratch/apt.log" 2>&1 || return 1
  command -v "$1" >/dev/null
}

case $how in
  prefix)
    root=$scratch/prefix
    cmake --install "$build" --prefix "$root" >/dev/null
    pages=$root/share/man/man1
    [ -f "$pages/branok.1" ] && [ -f "$pages/ranfel.1" ] || fail "manual pages not installed in $pages"
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
      { cat "$scratch/cpack.log"; fail "cpack"; }
    deb=$(ls "$scratch"/pkg/branok-ranfel_*.deb)
    dpkg -c "$deb" | awk '{print $6}' | sed 's|^\./||' | sort > "$scratch/contents"
    for path in usr/bin/branok usr/bin/ranfel usr/share/man/man1/branok.1.gz \
                usr/share/man/man1/ranfel.1.gz usr/share/doc/branok-ranfel/copyright \
                usr/share/doc/branok-ranfel/changelog.gz; do
      grep -qx "$path" "$scratch/contents" || fail "$path missing from the package"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    case $depends in *libc6*) ;; *) fail "Depends not computed: '$depends'" ;; esac
    root=$scratch/root/usr
    dpkg -x "$deb" "$scratch/root"
    pages=$root/share/man/man1
    if have_tool lintian lintian; then
      lintian --fail-on error "$deb" > "$scratch/lintian.log" 2>&1 ||
        { cat "$scratch/lintian.log"; fail "lintian reports errors"; }
    else
      echo "lintian not installable here: package not linted"
    fi
    ;;
  *) fail "usage: $0 BUILD_DIR SOURCE_DIR prefix|deb" ;;
esac

# The installed manual pages format without warnings.
for page in branok ranfel; do
  file=$(ls "$pages/$page.1"*)
  case $file in *.gz) text=$(gzip -dc "$file") ;; *) text=$(cat "$file") ;; esac
  warnings=$(printf '%s\n' "$text" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $file: $warnings"
done

# The installed programs on the bundled example.
cp -r "$source/examples/wordfreq" "$scratch/example"
cd "$scratch/example"
"$root/bin/branok" @wordfreq.q -i -o wordfreq.lst > console.txt || fail "branok status $?"
grep -q '^Unique    Symbols: [1-9]' wordfreq.lst || fail "branok wrote no table"
grep -q '^BRANOK \.\.\. .* Page 1$' wordfreq.lst || fail "branok wrote no page heading"
"$root/bin/ranfel" names.sub words.c > renamed.c || fail "ranfel status $?"
grep -q 'wf_read_word' renamed.c || fail "ranfel substituted nothing"
"$root/bin/ranfel" -X main.c words.c > report.txt || fail "ranfel -X status $?"
grep -qx '/\* IDENTIFIERS \*/' report.txt || fail "ranfel -X wrote no report"
echo "installed by $how: branok and ranfel run, manual pages in place"
