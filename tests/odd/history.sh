#!/bin/sh
# The shell's history file at a terminal (tmux), both builds, when it is
# not one: a FIFO in its place must not make the shell wait, and a file
# in another format must be left as it is. Either way the shell says once
# on standard error that the history is off, and works.
#   history.sh MORVIKX MORVIK IPLDIR SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 ipldir=$3 scratch=$4
. "$(dirname "$0")/../tmux.sh"

# The shell of interpreter $2 with IPL file $3 in session $1, with the
# home directory $4 and standard error to the file $4.err: a first
# command, quit, and the message counted there and on the screen.
session() {
  s=$1 home=$4
  start "$s" 30 "HOME='$home' '$2' '$3' 2>'$home.err'" || return 1
  await "$s" "Type help for the commands." || return 1
  say "$s" help "show this list" || return 1
  say "$s" quit "status 0" || return 1
  said=$(grep -c "^history is off: $home/.morvik_history" "$home.err")
  [ "$said" = 1 ] || { echo "$s: history is off said $said times on standard error:"; cat "$home.err"; return 1; }
  [ "$(wc -l <"$home.err")" = 1 ] || { echo "$s: standard error:"; cat "$home.err"; return 1; }
  [ "$(shown "$s" "history is off")" = 0 ] || { echo "$s: history is off said on standard output"; return 1; }
  tm kill-session -t "$s"
}

fail=0
for pair in "lnx:$lnx:morvikx.ipl" "pc:$pc:morvik.ipl"; do
  build=${pair%%:*} rest=${pair#*:}
  bin=${rest%:*} ipl=$ipldir/${rest##*:}

  home=$scratch/fifo-$build
  mkdir -p "$home" && mkfifo "$home/.morvik_history" || exit 2
  session "fifo-$build" "$bin" "$ipl" "$home" || fail=1
  [ -p "$home/.morvik_history" ] || { echo "fifo-$build: the FIFO was replaced"; fail=1; }

  home=$scratch/notes-$build
  mkdir -p "$home" && seq 1 20000 >"$home/.morvik_history" || exit 2
  cp "$home/.morvik_history" "$scratch/notes.orig"
  session "notes-$build" "$bin" "$ipl" "$home" || fail=1
  cmp -s "$home/.morvik_history" "$scratch/notes.orig" || { echo "notes-$build: the file was changed"; fail=1; }
done
[ $fail = 0 ] && echo "history: off and said once for a FIFO and for another file, both builds"
exit $fail
