#!/bin/sh
# The shell's debugger in a real terminal (tmux), in both builds: each
# command is typed at the debugger's prompt once the stop shows, as the PC
# build requires (the statements' keyboard polls take keys typed ahead).
#   dbg_terminal.sh MORVIKX MORVIK IPLDIR SRCDIR SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 ipldir=$3 src=$4 scratch=$5
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
. "$(dirname "$0")/../tmux.sh"

# Waits up to 30 s until session $1, its scrolled-off lines included,
# shows the text $2 at least $3 times; with a fourth argument, $2 is the
# start of the lines counted.
seen() {
  i=0
  while [ $i -lt 300 ]; do
    if [ $# -gt 3 ]; then
      n=$(tm capture-pane -p -S - -t "$1" 2>/dev/null | awk -v p="$2" 'index($0, p) == 1' | wc -l)
    else
      n=$(tm capture-pane -p -S - -t "$1" 2>/dev/null | grep -cF -- "$2")
    fi
    [ "$n" -ge "$3" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "session $1 never showed \"$2\" $3 times; the screen:"
  tm capture-pane -p -S - -t "$1"
  return 1
}

# Types the line $2 into session $1, then waits for the text $3 to show
# $4 times (once when $4 is missing).
say() {
  tm send-keys -t "$1" -l "$2" && tm send-keys -t "$1" Enter && seen "$1" "$3" "${4:-1}"
}

# One session: the shell of build $1 (interpreter $2, IPL file $3) on the
# recursion of dbg_calls.ipl: a breakpoint, p of a name and of a call, n
# over a call, c into the recursion, bt there, finish, l, q, and Ctrl-C at
# a stop.
session() {
  s=$1
  tm new-session -d -s "$s" -x 100 -y 40 \
    "cd '$scratch' && '$2' '$3'; echo \"status \$?\"; exec sleep 60" || return 1
  seen "$s" "Type help for the commands." 1 || return 1
  say "$s" "load $src/tests/programs/dbg_calls.ipl" "18 lines" || return 1
  say "$s" "break 8" "> break 8" || return 1
  say "$s" run "dbg>" || return 1
  say "$s" "p k" "k = 0" || return 1
  say "$s" "p k + fact(4)" "k + fact(4) = 24" || return 1
  say "$s" n "9    printnum(k);" || return 1
  say "$s" "p k" "k = 6" || return 1
  say "$s" s "10    newline()" || return 1
  # The run ends: the shell's fourth prompt.
  tm send-keys -t "$s" c Enter && seen "$s" ">" 4 start || return 1
  say "$s" "break 14" "> break 14" || return 1
  say "$s" run "8    k = fact(3);" 2 || return 1
  say "$s" c "14    if (n < 2) return 1;" || return 1
  say "$s" "p n" "n = 3" || return 1
  say "$s" c "14    if (n < 2) return 1;" 2 || return 1
  say "$s" c "14    if (n < 2) return 1;" 3 || return 1
  say "$s" "p n" "n = 1" || return 1
  say "$s" bt "(start) at line 2" || return 1
  seen "$s" "  fact(n = 2) at line 15" 1 || return 1
  seen "$s" "  main() at line 8" 1 || return 1
  # finish runs out of the three calls of fact to the statement after.
  say "$s" finish "fact returned 1" || return 1
  seen "$s" "9    printnum(k);" 2 || return 1
  say "$s" l "   9  >    printnum(k);" || return 1
  say "$s" q "error 99 at line 9, column 3: stopped" || return 1
  # Ctrl-C at the debugger's prompt ends the run alone, as q does.
  say "$s" run "8    k = fact(3);" 3 || return 1
  tm send-keys -t "$s" C-c && seen "$s" "error 99 at line 8, column 3: stopped" 1 || return 1
  say "$s" "list 8" "8    k = fact(3);" 4 || return 1
  say "$s" quit "status 0"
}

# Run mode -d of build $1 (interpreter $2): Ctrl-C during p of a call
# that never returns ends that call alone, where it would end the process
# while the program runs.
spin() {
  s=d$1
  printf '[ main() ]\nint x;\nmain [ x = 1; MC(x, 14) ]\nspin [ MC(2, "started", 0, 0, 3); MC(0, 6); while (1) x = 2 ]\n' >"$scratch/spin.mv"
  rm -f "$scratch/started"
  tm new-session -d -s "$s" -x 100 -y 20 \
    "cd '$scratch' && '$2' -d spin.mv; echo \"status \$?\"; exec sleep 60" || return 1
  seen "$s" "dbg>" 1 || return 1
  say "$s" "p spin()" "dbg> p spin()" || return 1
  # The call makes the file "started" before its loop, so the Ctrl-C lands
  # inside the loop however slowly a loaded machine runs it.
  i=0
  while [ ! -e "$scratch/started" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  sleep 0.2
  tm send-keys -t "$s" C-c && seen "$s" "spin(): stopped (error 99)" 1 || return 1
  say "$s" "p x" "x = 2" || return 1
  say "$s" c "status 0"
}

fail=0
session lnx "$lnx" "$ipldir/morvikx.ipl" || fail=1
session pc "$pc" "$ipldir/morvik.ipl" || fail=1
spin lnx "$lnx" || fail=1
spin pc "$pc" || fail=1
[ $fail = 0 ] && echo "debugger in a terminal: break, p, n, c, bt, finish, l, q, Ctrl-C at a stop and in p, both builds"
exit $fail
