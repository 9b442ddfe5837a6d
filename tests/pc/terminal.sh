#!/bin/sh
# Runs the PC build in a real terminal (tmux): each key typed reaches
# service 2 at once, without Enter and without the terminal's echo, and the
# terminal's settings (stty -g) after the run are those before it, whether
# the program ends by service 10, by its end, by Ctrl-C or by SIGTERM;
# ESC typed during a nested run ends that run with error 99.
#   terminal.sh INTERPRETER DIR SCRATCH      (exit 77: no tmux here)
set -u
bin=$1 dir=$2 scratch=$3
. "$(dirname "$0")/../tmux.sh"

# What one run does in its pane: the settings before, the run (its pid
# kept for the test that ends it by a signal), its exit status and the
# settings after. The trap keeps the pane's shell alive through Ctrl-C.
cat >"$scratch/pane.sh" <<'PANE'
name=$1 bin=$2 ipl=$3
cd "$(dirname "$0")" || exit 1
trap : INT
stty -g >"before.$name"
sh -c 'echo $$ >"pid.$0"; exec "$1" "$2"' "$name" "$bin" "$ipl"
echo $? >"status.$name"
stty -g >"after.$name"
echo DONE
exec sleep 60
PANE

# One run: types the key $2, then ends it with $3: a second key, C-c
# (Ctrl-C typed) or TERM (the signal sent to it); never types Enter.
# Expects the screen text $4 and the exit status $5.
run() {
  s=$1
  tm new-session -d -s "$s" -x 100 -y 10 "sh $scratch/pane.sh $s $bin $dir/keys.ipl" || return 1
  await "$s" ready || return 1
  tm send-keys -t "$s" -l "$2"
  await "$s" "ready$2" || return 1
  case $3 in
    C-c) tm send-keys -t "$s" C-c ;;
    TERM) kill -TERM "$(cat "$scratch/pid.$s")" ;;
    *) tm send-keys -t "$s" -l "$3" ;;
  esac
  await "$s" DONE || return 1
  await "$s" "$4" || return 1
  [ "$(cat "$scratch/status.$s")" = "$5" ] || {
    echo "run $s: exit status $(cat "$scratch/status.$s"), expected $5"
    return 1
  }
  cmp -s "$scratch/before.$s" "$scratch/after.$s" || {
    echo "run $s: terminal settings changed"
    echo "before: $(cat "$scratch/before.$s")"
    echo "after:  $(cat "$scratch/after.$s")"
    return 1
  }
}

# ESC typed while a nested run loops ends the run with error 99, which
# the program prints; the run then ends by itself.
esc() {
  s=esc
  tm new-session -d -s "$s" -x 100 -y 10 "sh $scratch/pane.sh $s $bin $dir/esc.ipl" || return 1
  await "$s" ready || return 1
  tm send-keys -t "$s" Escape
  await "$s" DONE || return 1
  await "$s" "ready99DONE" || return 1
  [ "$(cat "$scratch/status.$s")" = 0 ] || {
    echo "run $s: exit status $(cat "$scratch/status.$s"), expected 0"
    return 1
  }
}

fail=0
run end a b "readya97b98endDONE" 0 || fail=1
run exit a q "readya97q113DONE" 0 || fail=1
run intr a C-c "readya97DONE" 130 || fail=1
run term a TERM "readya97" 143 || fail=1
esc || fail=1
[ $fail = 0 ] && echo "terminal: keys at once, ESC ends a nested run, settings restored"
exit $fail
