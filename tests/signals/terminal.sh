#!/bin/sh
# Ctrl-C typed at a terminal (tmux) during a run of run mode, both
# builds: it ends the process with status 130, whether the program
# computes or waits in a line read, with nothing on standard error and
# the terminal's settings as they were before the run. The process ends
# by the signal itself, so that a bash script that runs it in a loop
# stops there too (bash goes on after a program that only exited 130).
#   terminal.sh MORVIKX MORVIK SCRATCH   (exit 77: no tmux)
set -u
lnx=$1 pc=$2 scratch=$3
. "$(dirname "$0")/../tmux.sh"

printf '[ int i; println("ready"); while (1) ++i ]\n' >"$scratch/loop.mv"
printf '[ char s(80); println("ready"); readline(s, 80); println(s) ]\n' >"$scratch/read.mv"
# The run in its pane: the settings before and after, the status between;
# for the program "script", two runs of loop.mv in a bash loop.
cat >"$scratch/pane.sh" <<'PANE'
name=$1 bin=$2 prog=$3
cd "$(dirname "$0")" || exit 1
trap : INT
stty -g >"before.$name"
if [ "$prog" = script.mv ]; then
  bash -c 'for i in 1 2; do "$0" -r loop.mv; done; echo looped' "$bin" 2>"err.$name"
else
  "$bin" -r "$prog" 2>"err.$name"
fi
echo $? >"status.$name"
stty -g >"after.$name"
echo DONE
exec sleep 60
PANE

fail=0
for pair in "lnx:$lnx" "pc:$pc"; do
  build=${pair%%:*} bin=${pair#*:}
  for prog in loop read script; do
    s=$build-$prog
    tm new-session -d -s "$s" -x 100 -y 10 "sh '$scratch/pane.sh' $s '$bin' $prog.mv" || exit 2
    await "$s" ready || { fail=1; continue; }
    tm send-keys -t "$s" C-c
    await "$s" DONE || { fail=1; continue; }
    st=$(cat "$scratch/status.$s")
    [ "$st" = 130 ] || { echo "$s: Ctrl-C: exit status $st, expected 130"; fail=1; }
    on_screen "$s" looped && { echo "$s: the script went on after Ctrl-C"; fail=1; }
    [ -s "$scratch/err.$s" ] && { echo "$s: standard error:"; cat "$scratch/err.$s"; fail=1; }
    cmp -s "$scratch/before.$s" "$scratch/after.$s" || { echo "$s: terminal settings changed"; fail=1; }
    tm kill-session -t "$s"
  done
done
[ $fail = 0 ] && echo "Ctrl-C in run mode at a terminal: status 130, both builds"
exit $fail
