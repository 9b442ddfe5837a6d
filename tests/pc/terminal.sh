#!/bin/sh
# Runs the PC build in a real terminal (tmux): each key typed reaches
# service 2 at once, without Enter and without the terminal's echo, and the
# terminal's settings (stty -g) after the run are those before it, whether
# the program ends by service 10 or by its end.
#   terminal.sh INTERPRETER DIR SCRATCH      (exit 77: no tmux here)
set -u
bin=$1 dir=$2 scratch=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
sock=$scratch/tmux.sock
[ ${#sock} -lt 100 ] || sock=$(mktemp -u /tmp/morvik-tmux.XXXXXX)
export TERM=xterm
tm() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -f "$sock"' EXIT

# What one run does in its pane: the settings before, the run, its exit
# status and the settings after.
cat >"$scratch/pane.sh" <<PANE
cd "$scratch" || exit 1
stty -g >before.\$1
"$bin" "$dir/keys.ipl"
echo \$? >status.\$1
stty -g >after.\$1
echo DONE
exec sleep 60
PANE

# Waits up to 10 s until the pane of session $1 shows the text $2.
await() {
  i=0
  while [ $i -lt 100 ]; do
    tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "session $1 never showed \"$2\"; the screen:"
  tm capture-pane -p -t "$1"
  return 1
}

# One run: types the keys $2 and $3 one at a time, never Enter, and
# expects the screen line $4 before the shell's DONE.
run() {
  s=$1
  tm new-session -d -s "$s" -x 100 -y 10 "sh $scratch/pane.sh $s" || return 1
  await "$s" ready || return 1
  tm send-keys -t "$s" -l "$2"
  await "$s" "ready$2" || return 1
  tm send-keys -t "$s" -l "$3"
  await "$s" DONE || return 1
  await "$s" "$4" || return 1
  [ "$(cat "$scratch/status.$s")" = 0 ] || { echo "run $s: exit status $(cat "$scratch/status.$s")"; return 1; }
  cmp -s "$scratch/before.$s" "$scratch/after.$s" || {
    echo "run $s: terminal settings changed"
    echo "before: $(cat "$scratch/before.$s")"
    echo "after:  $(cat "$scratch/after.$s")"
    return 1
  }
}

fail=0
run end a b "readya97b98endDONE" || fail=1
run exit a q "readya97q113DONE" || fail=1
[ $fail = 0 ] && echo "terminal: keys at once, settings restored"
exit $fail
