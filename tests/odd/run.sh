#!/bin/sh
# Odd files where the interpreter expects a program: a FIFO and a pipe
# reached through /dev/stdin run with -r, /dev/zero as the IPL file, and
# an ending signal while the IPL file loads from a FIFO that waits. Each
# run has a time bound, so that a hang fails the test instead of stopping
# the suite.
#   run.sh INTERPRETER SCRATCH
set -u
bin=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
fail=0

# A hang ends after 60 s with status 137 (the sanitizer build on a busy
# machine takes up to 20 s for a load of /dev/zero).
bounded="timeout -s KILL 60"
# The interpreter with every ending signal at its default, whatever the
# test runner set; env execs it, so $! is its process.
start="env --default-signal=INT,QUIT,HUP,TERM,PIPE $bin"

expect() {
  what=$1 got=$2 want=$3
  [ "$got" = "$want" ] || { echo "$what: got '$got', expected '$want'"; fail=1; }
}

# The output of the last run, carriage returns dropped.
said() { tr -d '\r' <out; }

program='[ println("ran") ]'

# -r FIFO: the file is opened once, so the writer's text is what runs.
mkfifo prog.fifo
printf '%s\n' "$program" >prog.fifo &
writer=$!
$bounded "$bin" -r prog.fifo </dev/null >out 2>err
expect "-r FIFO: status" $? 0
expect "-r FIFO: output" "$(said)" ran
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null

# -r /dev/stdin with the program piped in: read to its end, then run.
printf '%s\n' "$program" | $bounded "$bin" -r /dev/stdin >out 2>err
expect "-r /dev/stdin: status" $? 0
expect "-r /dev/stdin: output" "$(said)" ran

# /dev/zero as the IPL file: its zero bytes are dropped, and the load
# stops as the text could not fit.
$bounded "$bin" /dev/zero </dev/null >out 2>err
expect "/dev/zero: status" $? 1
grep -q 'does not fit' out err || { echo "/dev/zero: no word of the text not fitting"; cat out err; fail=1; }

# The shell's load of /dev/zero stops as the text could not fit, and the
# shell goes on.
printf 'load /dev/zero\nlist 1 1\nquit\n' | $bounded "$bin" >out 2>err
expect "shell, load /dev/zero: status" $? 0
said | grep -q '^> too big: the text holds [0-9]* bytes$' ||
  { echo "shell, load /dev/zero: no word of the text not fitting"; cat out err; fail=1; }
said | grep -q '^> no such lines: the text is empty$' || { echo "shell, load /dev/zero: a text was kept"; cat out; fail=1; }

# Waits up to 10 s until process $1 sleeps: it waits in a system call.
asleep() {
  i=0
  while [ $i -lt 200 ]; do
    [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = S ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}

# An ending signal while the IPL file or run mode's program loads ends
# the process with 128 + its number: while the open of a FIFO waits for
# a writer, and while a read waits for the rest of the text.
for mode in "" -r; do
  for pair in TERM:15 INT:2 HUP:1; do
    sig=${pair%:*} num=${pair#*:} label="${mode:+$mode, }$sig"
    for where in open read; do
      rm -f ipl.fifo && mkfifo ipl.fifo
      if [ $where = read ]; then
        exec 3<>ipl.fifo  # a writer that never ends the text
        printf '[ println("half' >&3
      fi
      # shellcheck disable=SC2086
      $start $mode ipl.fifo </dev/null >out 2>err &
      pid=$!
      if asleep "$pid"; then kill -s "$sig" "$pid"; else echo "load $where $label: never waited"; kill -s KILL "$pid"; fi
      wait "$pid"
      expect "$label while the load's $where waits: status" $? $((128 + num))
      [ $where = read ] && exec 3>&-
      grep -q 'ran\|half' out && { echo "$label while the load's $where waits: the text ran"; fail=1; }
      [ -n "$mode" ] && [ -s err ] && { echo "$label while the load's $where waits: standard error:"; cat err; fail=1; }
    done
  done
done

[ $fail = 0 ] && echo "odd files: no hang, every load ended as it should"
exit $fail
