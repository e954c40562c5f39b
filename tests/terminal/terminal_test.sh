#!/bin/sh
# What a person at an 80x25 terminal sees of branok: the lister runs in a
# tmux pane of that size and the pane's picture is checked once the
# expected text has appeared (polled, with a generous limit: these tests
# check the picture, not the timing).
#
#   terminal_test.sh BRANOK_BINARY CASE
#
# CASE is one of:
#   screen    -s: the page header stays on row 0 while the numbered lines
#             fill the rows under it, and each page clears the screen
#   screen_c  -c -s in a 100x30 pane: the screen's rows and columns are the
#             terminal's, and no empty line follows the last
#   progress  -o: the progress markers every 60 lines, one dot per line
#   printer   -p with no printer: the not-ready prompt, answered D with a
#             key press; BRANOK.LST holds the output after the prompt
#   signals   the same prompt waiting for its key (in single-key mode, also
#             in screen mode) when SIGINT, SIGTERM, SIGHUP or SIGQUIT comes:
#             the terminal is back in line mode with echo, and the lister
#             died by that signal
#   stop      the same prompt stopped with Ctrl-Z from an interactive shell
#             (one that keeps the terminal as the job left it, and one that
#             puts its own settings back): while stopped the terminal is in
#             line mode with echo; after fg the prompt takes its key alone
#             again, without Enter, echoed once
set -eu

branok=$(realpath "$1")
case_name=$2

command -v tmux >/dev/null 2>&1 || (apt-get update && apt-get install -y tmux) >/dev/null
command -v tmux >/dev/null 2>&1 || { echo "tmux is not available"; exit 1; }

work=$(realpath "$(mktemp -d)")
socket="branok-terminal-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf 'set -g status off\nset -g history-limit 0\n' >tmux.conf

fail() {
  echo "FAIL: $*"
  echo "--- pane ---"
  cat pane.txt 2>/dev/null || true
  exit 1
}

# Starts the command in an 80x25 pane (or one of $2 columns and $3 rows);
# the pane's shell then waits, so the last picture stays on the screen.
start() {
  cols=${2:-80}
  rows=${3:-25}
  tmux -L "$socket" -f tmux.conf new-session -d -s t -x "$cols" -y "$rows" \
    "cd '$work' && $1; read done"
  size=$(tmux -L "$socket" display-message -p -t t '#{pane_width}x#{pane_height}')
  [ "$size" = "${cols}x$rows" ] || fail "pane is $size, not ${cols}x$rows"
}

capture() { tmux -L "$socket" capture-pane -p -t t >pane.txt; }

# Waits until the pane shows a row that is exactly $1 (up to 60 seconds).
wait_for_row() {
  tries=0
  while :; do
    capture
    grep -qxF -- "$1" pane.txt && return 0
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "no row reads '$1'"
    sleep 0.1
  done
}

# Row $1 (0 is the top) must read exactly $2.
expect_row() {
  got=$(sed -n "$(($1 + 1))p" pane.txt)
  [ "$got" = "$2" ] || fail "row $1 reads '$got', expected '$2'"
}

prefix() { printf '%-4d %4d:' "$1" "$2"; }

dots() { printf "%$1s" '' | tr ' ' .; }

numbered_source() {
  i=1
  while [ "$i" -le "$1" ]; do
    echo "v$i;"
    i=$((i + 1))
  done
}

case $case_name in
screen)
  # 100 lines: page 1 holds lines 1 to 56, page 2 lines 57 to 101, of which
  # rows 1 to 23 showed 57 to 79 and then, after the blanking, 80 to 101.
  numbered_source 100 >T.C
  start "'$branok' T.C -s -l"
  wait_for_row "$(prefix 101 101)"
  row0=$(sed -n 1p pane.txt)
  case $row0 in
  "BRANOK ...   T.C  $work/T.C    "*"  Page 2") ;;
  *) fail "row 0 is not the page 2 header: '$row0'" ;;
  esac
  r=1
  while [ "$r" -le 21 ]; do
    expect_row "$r" "$(prefix $((r + 79)) $((r + 79))) v$((r + 79));"
    r=$((r + 1))
  done
  expect_row 22 "$(prefix 101 101)"
  expect_row 23 ""
  expect_row 24 ""
  ! grep -q 'Page 1' pane.txt || fail "page 1 was not cleared"
  ;;
screen_c)
  # 100 lines, the last of 120 characters: page 2 holds lines 57 to 100; on
  # 29 rows under the header, 57 to 84 and, after the blanking, 85 to 100,
  # the last wrapped at the 99 columns of the terminal's margin.
  numbered_source 99 >T.C
  printf '%120s\n' '' | tr ' ' w >>T.C
  start "'$branok' -c -s -l T.C" 100 30
  wait_for_row "           $(printf '%31s' '' | tr ' ' w)"
  row0=$(sed -n 1p pane.txt)
  case $row0 in
  "BRANOK ...   T.C  $work/T.C    "*/????"  Page 2") ;;
  *) fail "row 0 is not the page 2 header with a whole year: '$row0'" ;;
  esac
  r=1
  while [ "$r" -le 15 ]; do
    expect_row "$r" "$(prefix $((r + 84)) $((r + 84))) v$((r + 84));"
    r=$((r + 1))
  done
  expect_row 16 "$(prefix 100 100) $(printf '%89s' '' | tr ' ' w)"
  expect_row 18 ""
  ! grep -q 'Page 1' pane.txt || fail "page 1 was not cleared"
  ;;
progress)
  # 200 lines and the closing line of the list file: markers at lines 1,
  # 61, 121 and 181 on rows 3 to 6 under the title.
  numbered_source 200 >T.C
  start "'$branok' T.C -o out.lst -l"
  wait_for_row "<181> $(dots 22)"
  expect_row 0 "BRANOK ...    $(sed -n 1p out.lst | sed 's/.*    //; s/  Page 1$//')"
  expect_row 1 ""
  expect_row 2 ""
  expect_row 3 "<1> $(dots 60)"
  expect_row 4 "<61> $(dots 60)"
  expect_row 5 "<121> $(dots 60)"
  expect_row 6 "<181> $(dots 22)"
  expect_row 7 ""
  ;;
printer)
  # No printer at /dev/lp0: the first output (the page header) raises the
  # prompt; D sends the rest of the run to BRANOK.LST.
  printf 'int a;\nb = a;\n' >T.C
  "$branok" T.C -o ref.lst >/dev/null
  start "'$branok' T.C -p"
  wait_for_row "               'R' to retry the printer."
  expect_row 2 "Printer not ready..."
  expect_row 3 ""
  expect_row 4 "Press 'Q' to quit - ZOVA will not be printed"
  expect_row 5 "              'D' to redirect to 'BRANOK.LST' disk file"
  expect_row 6 "               'R' to retry the printer."
  [ ! -e BRANOK.LST ] || fail "BRANOK.LST exists before the answer"
  tmux -L "$socket" send-keys -t t d
  wait_for_row "Unique    Symbols: 2"
  expect_row 3 "<1> ..."
  grep -qF "Writing Cross Reference Table... Please Wait..." pane.txt ||
    fail "the run did not go on to the table"
  { printf '\n'; tail -n +2 ref.lst; } >expected.lst
  cmp -s expected.lst BRANOK.LST || fail "BRANOK.LST does not hold the output after the prompt"
  ;;
signals)
  printf 'int a;\nb = a;\n' >T.C
  # The settings of the pane's terminal, one word a line.
  tty_words() { stty -F "$pane_tty" -a | tr ' ;' '\n\n' | grep -v '^$'; }
  for run in "INT 130 -p" "TERM 143 -s -p" "HUP 129 -p" "QUIT 131 -s -p"; do
    set -- $run
    sig=$1 expected=$2
    shift 2
    socket="branok-terminal-$$-$sig"  # a server of its own for each run
    rm -f branok.pid status.txt
    printf 'echo $$ >branok.pid\nexec %s T.C %s\n' "'$branok'" "$*" >run_branok.sh
    start "sh run_branok.sh; echo \$? >status.txt"
    pane_tty=$(tmux -L "$socket" display-message -p -t t '#{pane_tty}')
    wait_for_row "               'R' to retry the printer."
    tty_words | grep -qx -- -icanon || fail "SIG$sig: the prompt does not wait in single-key mode"
    tty_words | grep -qx -- -echo || fail "SIG$sig: the prompt does not wait without echo"
    kill -s "$sig" "$(cat branok.pid)"
    tries=0
    while [ ! -s status.txt ]; do
      tries=$((tries + 1))
      [ "$tries" -lt 600 ] || fail "SIG$sig: the lister did not end"
      sleep 0.1
    done
    [ "$(cat status.txt)" = "$expected" ] || fail "SIG$sig: the status is $(cat status.txt), not $expected"
    capture
    tty_words | grep -qx icanon || fail "SIG$sig: the terminal was left without line mode"
    tty_words | grep -qx echo || fail "SIG$sig: the terminal was left without echo"
    tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  done
  ;;
stop)
  printf 'int a;\nb = a;\n' >T.C
  tty_words() { stty -F "$pane_tty" -a | tr ' ;' '\n\n' | grep -v '^$'; }
  # Waits until a row of the pane matches the pattern (grep -E).
  wait_for_match() {
    tries=0
    while :; do
      capture
      grep -qE -- "$1" pane.txt && return 0
      tries=$((tries + 1))
      [ "$tries" -lt 600 ] || fail "$2: no row matches '$1'"
      sleep 0.1
    done
  }
  for run in "dash -p" "bash -p" "dash -s -p" "bash -s -p"; do
    set -- $run
    shell=$1
    shift
    what="$shell, $*"
    socket="branok-terminal-$$-stop-$shell-$#"
    rm -f BRANOK.LST
    case $shell in
    dash) interactive="env PS1='$ ' dash -i" ;;
    bash) interactive="env PS1='$ ' bash --norc --noprofile --noediting -i" ;;
    esac
    tmux -L "$socket" -f tmux.conf new-session -d -s t -x 80 -y 25 "cd '$work' && exec $interactive"
    pane_tty=$(tmux -L "$socket" display-message -p -t t '#{pane_tty}')
    wait_for_match '^\$ ?$' "$what: the shell"
    tmux -L "$socket" send-keys -t t "'$branok' T.C $*" Enter
    wait_for_row "               'R' to retry the printer."
    tty_words | grep -qx -- -icanon || fail "$what: the prompt does not wait in single-key mode"
    tmux -L "$socket" send-keys -t t C-z
    wait_for_match 'Stopped' "$what: after Ctrl-Z"
    tty_words | grep -qx icanon || fail "$what: stopped, the terminal was left without line mode"
    tty_words | grep -qx echo || fail "$what: stopped, the terminal was left without echo"
    tmux -L "$socket" send-keys -t t fg Enter
    tries=0
    until tty_words | grep -qx -- -icanon; do
      tries=$((tries + 1))
      [ "$tries" -lt 600 ] || fail "$what: after fg the prompt is not in single-key mode again"
      sleep 0.1
    done
    tty_words | grep -qx -- -echo || fail "$what: after fg the prompt echoes the key twice"
    tmux -L "$socket" send-keys -t t d
    # The rows the run writes after fg stand over the shell's, which may
    # show through after them.
    wait_for_match '^Unique    Symbols: 2' "$what: after the key"
    [ -s BRANOK.LST ] || fail "$what: the D key alone did not redirect to BRANOK.LST"
    if [ "$1" != -s ]; then  # the screen's pages blank the prompt and the key
      grep -qxE -- "(.*printer\.)?d" pane.txt || fail "$what: the key is not echoed after the prompt"
      ! grep -qE -- "(^|printer\.)dd" pane.txt || fail "$what: the key is echoed twice"
    fi
    tty_words | grep -qx icanon || fail "$what: the run ended without giving line mode back"
    tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  done
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
echo "ok: $case_name"
