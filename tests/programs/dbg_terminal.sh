#!/bin/sh
# The shell's debugger in a real terminal (tmux), in both builds: each
# command is typed at the debugger's prompt once the stop shows, as the PC
# build requires (the statements' keyboard polls take keys typed ahead).
#   dbg_terminal.sh MORVIKX MORVIK IPLDIR SRCDIR SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 ipldir=$3 src=$4 scratch=$5
. "$(dirname "$0")/../tmux.sh"

# One session: the shell of build $1 (interpreter $2, IPL file $3) on the
# recursion of dbg_calls.ipl: a breakpoint, p of a name and of a call, n
# over a call, c into the recursion, bt there, finish, l, q, Ctrl-C at a
# stop, and break on a function's entry with a watch. Each text waited
# for is counted over the session's whole history: a count of 1 is its
# first showing.
session() {
  s=$1
  shell "$s" 40 "$2" "$3" || return 1
  say "$s" "load $src/tests/programs/dbg_calls.ipl" "18 lines" 1 || return 1
  say "$s" "break 8" "> break 8" 1 || return 1
  say "$s" run "dbg>" 1 || return 1
  say "$s" "p k" "k = 0" 1 || return 1
  say "$s" "p k + fact(4)" "k + fact(4) = 24" 1 || return 1
  say "$s" n "9    printnum(k);" 1 || return 1
  say "$s" "p k" "k = 6" 1 || return 1
  say "$s" s "10    newline()" 1 || return 1
  # The run ends: the shell's fourth prompt.
  say "$s" c ">" 4 start || return 1
  say "$s" "break 14" "> break 14" 1 || return 1
  say "$s" run "8    k = fact(3);" 2 || return 1
  say "$s" c "14    if (n < 2) return 1;" 1 || return 1
  say "$s" "p n" "n = 3" 1 || return 1
  say "$s" c "14    if (n < 2) return 1;" 2 || return 1
  say "$s" c "14    if (n < 2) return 1;" 3 || return 1
  say "$s" "p n" "n = 1" 1 || return 1
  say "$s" bt "(start) at line 2" 1 || return 1
  seen "$s" "  fact(n = 2) at line 15" 1 || return 1
  seen "$s" "  main() at line 8" 1 || return 1
  # finish runs out of the three calls of fact to the statement after.
  say "$s" finish "fact returned 1" 1 || return 1
  seen "$s" "9    printnum(k);" 2 || return 1
  say "$s" l "   9  >    printnum(k);" 1 || return 1
  say "$s" q "error 99 at line 9, column 3: stopped" 1 || return 1
  # Ctrl-C at the debugger's prompt ends the run alone, as q does.
  say "$s" run "8    k = fact(3);" 3 || return 1
  tm send-keys -t "$s" C-c && seen "$s" "error 99 at line 8, column 3: stopped" 1 || return 1
  say "$s" "list 8" "8    k = fact(3);" 4 || return 1
  # break NAME stops on entry with the parameters; a watched global stops
  # the run after the statement that changed it.
  say "$s" unbreak "> unbreak" 1 || return 1
  say "$s" "break fact" "> break fact" 1 || return 1
  say "$s" run "entering fact(n = 3)" 1 || return 1
  say "$s" "watch depth" "dbg> watch depth" 1 || return 1
  say "$s" c "watch depth: 0 -> 1" 1 || return 1
  say "$s" c "entering fact(n = 2)" 1 || return 1
  say "$s" q "error 99 at line 12, column 13: stopped" 1 || return 1
  say "$s" quit "status 0" 1
}

# Run mode -d of build $1 (interpreter $2): Ctrl-C during p of a call
# that never returns ends that call alone, where it would end the process
# while the program runs.
spin() {
  s=d$1
  printf '[ main() ]\nint x;\nmain [ x = 1; MC(x, 14) ]\nspin [ MC(2, "started", 0, 0, 3); MC(0, 6); while (1) x = 2 ]\n' >"$scratch/spin.mv"
  rm -f "$scratch/started"
  start "$s" 20 "'$2' -d spin.mv" || return 1
  seen "$s" "dbg>" 1 || return 1
  say "$s" "p spin()" "dbg> p spin()" 1 || return 1
  # The call makes the file "started" before its loop, so the Ctrl-C lands
  # inside the loop however slowly a loaded machine runs it.
  retry "$s" "make the file started" test -e "$scratch/started" || return 1
  sleep 0.2
  tm send-keys -t "$s" C-c && seen "$s" "spin(): stopped (error 99)" 1 || return 1
  say "$s" "p x" "x = 2" 1 || return 1
  say "$s" c "status 0" 1
}

fail=0
both session || fail=1
both spin || fail=1
[ $fail = 0 ] && echo "debugger in a terminal: break, p, n, c, bt, finish, l, q, break NAME, watch, Ctrl-C at a stop and in p, both builds"
exit $fail
