#!/bin/sh
# The shell in a real terminal (tmux), in both builds: commands typed at
# its prompt, the guess example played line by line while it runs, the
# error display of a failed run with its caret under the right column,
# Ctrl-C stopping a runaway run and a run waiting for a line, with the
# text kept, and the line editor: Up recalls a command, also one typed in
# the run before, kept in the history file of the home directory.
#   shell_terminal.sh MORVIKX MORVIK IPLDIR SRCDIR SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 ipldir=$3 src=$4 scratch=$5
. "$(dirname "$0")/../tmux.sh"
echo 128 >"$scratch/guess.seed"

# One session: the shell of build $1 (interpreter $2, IPL file $3).
session() {
  s=$1
  shell "$s" 50 "$2" "$3" || return 1
  say "$s" "load $src/examples/guess.mv" "39 lines" || return 1
  say "$s" run "Your guess:" || return 1
  say "$s" 50 "Too high." || return 1
  say "$s" 42 "Right, in 2 tries." || return 1
  say "$s" "load $src/tests/programs/shell_error.ipl" "7 lines" || return 1
  say "$s" run "error 26 at line 5, column 7: undeclared name" || return 1
  # Ctrl-C ends a run that never ends, and one that waits for a line; the
  # shell keeps its text.
  say "$s" "load $src/tests/programs/shell_loop.ipl" "7 lines" || return 1
  say "$s" run "looping" || return 1
  tm send-keys -t "$s" C-c || return 1
  await "$s" "error 99 at line 6, column 13: stopped" || return 1
  say "$s" "list 6 6" "   6    while (1) ++i" || return 1
  say "$s" "load $src/examples/guess.mv" "39 lines" || return 1
  # The first game's two prompts may still be on the screen: wait for the
  # third, or Ctrl-C comes before the run and ends the shell.
  say "$s" run "Your guess:" 3 || return 1
  tm send-keys -t "$s" C-c || return 1
  await "$s" "error 99 in a library function: stopped" || return 1
  say "$s" "load $src/tests/programs/shell_error.ipl" "7 lines" || return 1
  # Up twice recalls "list 2 2", which after clear finds no line.
  say "$s" "list 2 2" "   2  [ main() ]" || return 1
  say "$s" clear "> " || return 1
  tm send-keys -t "$s" Up Up Enter || return 1
  await "$s" "no such lines: the text is empty" || return 1
  say "$s" quit "status 0" || return 1
  # The caret stands under the byte after the name y, the tab expanded
  # alike in the line and under it.
  tm capture-pane -p -t "$s" | awk -v s="$s" '
    /x = y \+ 1;/ && !line { line = $0; next }
    line && /\^/ { ok = index($0, "^") == index(line, "y") + 1; exit }
    END { if (!ok) { print s ": no caret under the column"; exit 1 } }' || return 1
  # A new run recalls the last line of the one before.
  tm kill-session -t "$s"
  shell "$s" 50 "$2" "$3" || return 1
  tm send-keys -t "$s" Up || return 1
  await "$s" "> quit" || return 1
  tm send-keys -t "$s" Enter || return 1
  await "$s" "status 0"
}

both session || exit 1
echo "shell in a terminal: guess played, error shown, runs stopped, lines recalled, both builds"
