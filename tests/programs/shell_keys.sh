#!/bin/sh
# The shell's own keys and prompts in a real terminal (tmux), in both
# builds: a typed `insert` with its continuation prompt, the Insert key
# before Enter and other keys the line editor knows no sequence of,
# Ctrl-C at the prompt and in `insert`, a line holding only the byte 1,
# a line end quoted into a line, trace through short loops, `list N M`
# past the last line, and quit with changes not saved, then Ctrl-D.
#   shell_keys.sh MORVIKX MORVIK IPLDIR SRCDIR SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 ipldir=$3 src=$4 scratch=$5
. "$(dirname "$0")/../tmux.sh"

# A program that reads one line and shows what readline gave.
cat >"$scratch/one.mv" <<'EOF'
[ main() ]
main [ char s(9); int n; print("line?"); n = readline(s, 8); print("got "); printnum(n); print(" byte "); printnum(s(0)); newline() ]
EOF

# One session: the shell of build $1 (interpreter $2, IPL file $3).
session() {
  s=$1
  shell "$s" 50 "$2" "$3" || return 1
  # insert typed as a word: each line has the continuation prompt, and
  # the Insert key before Enter puts nothing into the line, nor do Page
  # Down, F5, Shift-F5, Alt-Right and the Linux console's F1, which the
  # line editor's own bindings left part of ("~", ";2~", "C", "A").
  say "$s" insert "..." || return 1
  say "$s" "[ main() ]" "... [ main() ]" || return 1
  tm send-keys -t "$s" -l "main [ int i; while (i < 3) ++i" && tm send-keys -t "$s" NPage F5 S-F5 M-Right &&
    tm send-keys -t "$s" -l "$(printf '\033[[A')" &&
    tm send-keys -t "$s" -l " ]" && tm send-keys -t "$s" IC Enter || return 1
  await "$s" "... main [ int i; while (i < 3) ++i ]" || return 1
  say "$s" . "> " || return 1
  say "$s" "list 2 9" "   2  main [ int i; while (i < 3) ++i ]" || return 1
  # Ctrl-C at the prompt drops the line typed and gives a new prompt,
  # the text kept; the line it dropped stays on the screen.
  # The line is on the screen before Ctrl-C: the terminal drops input
  # not yet read when it sees Ctrl-C, and a slow run (a checking build,
  # a loaded machine) would lose the typed line before the shell saw it.
  # Ctrl-C and the next line come in one write, so that the Ctrl-C is
  # there with bytes after it: it still drops the line typed before it,
  # and the next line is a line of its own.
  tm send-keys -t "$s" -l "delete 1" && await "$s" "> delete 1" &&
    tm send-keys -t "$s" C-c l i s t Space 1 Space 1 Enter || return 1
  await "$s" "   1  [ main() ]" || return 1
  tm capture-pane -p -t "$s" | grep -qx "> delete 1" || {
    echo "session $s: the line Ctrl-C dropped was not left alone on its line"
    tm capture-pane -p -t "$s"
    return 1
  }
  # Ctrl-C in insert ends it, the lines before it kept.
  say "$s" "insert 1" "..." || return 1
  say "$s" "/* first" "... /* first" || return 1
  tm send-keys -t "$s" -l "dropped" && await "$s" "... dropped" &&
    tm send-keys -t "$s" C-c || return 1
  say "$s" "list 1 2" "   2  [ main() ]" || return 1
  await "$s" "   1  /* first" || return 1
  # A trace of a one-line loop: the line once as the run reaches it and
  # once for each further pass; "[ main() ]", one line, once (list 1 2
  # showed it once before).
  say "$s" "trace on" "trace on" || return 1
  say "$s" run "   3  main" || return 1
  lines "$s" "   2  [ main() ]" 2 || return 1
  lines "$s" "   3  main [ int i; while (i < 3) ++i ]" 3 || return 1
  say "$s" "trace off" "trace off" || return 1
  # The library's readline takes a line holding only the byte 1 (typed
  # as Ctrl-V Ctrl-A) for a line.
  say "$s" "load one.mv" "2 lines" || return 1
  say "$s" run "line?" || return 1
  tm send-keys -t "$s" C-v C-a Enter || return 1
  await "$s" "got 1 byte 1" || return 1
  # A line end quoted into the line (Ctrl-V Enter) is taken out of it:
  # readline gets the two bytes "ab".
  say "$s" run "line?" 2 || return 1
  tm send-keys -t "$s" a C-v Enter b Enter || return 1
  await "$s" "got 2 byte 97" || return 1
  # Changes not saved: quit says so once; then Ctrl-D leaves.
  say "$s" "replace 1 [ main() ]" "> " || return 1
  say "$s" quit "quit again to leave" || return 1
  tm send-keys -t "$s" C-d || return 1
  await "$s" "status 0"
}

both session || exit 1
echo "shell keys in a terminal: insert, Insert, Ctrl-C, byte 1, quoted line end, trace, list, quit, both builds"
