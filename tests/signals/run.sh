#!/bin/sh
# A signal that ends the interpreter loses nothing the program wrote: for
# each signal, a program that wrote 100 bytes to a file it left open is
# ended while it computes and while it waits in a console read; the file
# must hold the 100 bytes, the console output must have reached its file,
# and the exit status must be 128 + the signal's number. A program whose
# console reader goes away (SIGPIPE) keeps its file too.
#   run.sh INTERPRETER DIR SCRATCH
set -u
bin=$1 dir=$2 scratch=$3
fail=0

# The interpreter runs with every one of these signals at its default,
# whatever the test runner set; env execs it, so $! is its process.
start="env --default-signal=INT,QUIT,HUP,TERM,PIPE $bin"

# Waits up to 10 s for the program to say it is ready.
ready() {
  i=0
  while [ ! -s ready ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  [ -s ready ]
}

# The 100 bytes the programs write: the letter x.
hundred=$(printf '%0100d' 0 | tr 0 x)

check() {
  what=$1 status=$2 want=$3
  [ "$status" = "$want" ] || { echo "$what: exit status $status, expected $want"; fail=1; }
  [ "$(cat out.txt 2>/dev/null)" = "$hundred" ] ||
    { echo "$what: out.txt holds $(wc -c <out.txt 2>/dev/null || echo no) bytes, not the 100 written"; fail=1; }
}

# Each program as the IPL file, and as the program of run mode (-r),
# where Ctrl-C too ends the process rather than only the program's run,
# with nothing on standard error.
for mode in "" -r; do
  for prog in loop read; do
    for pair in INT:2 TERM:15 HUP:1 QUIT:3; do
      sig=${pair%:*} num=${pair#*:} what="${mode:+$mode }$prog $sig"
      rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
      mkfifo in
      exec 3<>in  # keeps the console input open and empty: a read waits
      # shellcheck disable=SC2086
      $start $mode "$dir/$prog.ipl" <in >console.txt 2>stderr.txt &
      pid=$!
      if ready; then kill -s "$sig" "$pid"; else echo "$what: never ready"; kill -s KILL "$pid"; fi
      wait "$pid"
      status=$?
      exec 3>&-
      check "$what" "$status" $((128 + num))
      tr -d '\r' <console.txt | grep -qx 100 || { echo "$what: console output lost"; fail=1; }
      [ -z "$mode" ] || [ ! -s stderr.txt ] || { echo "$what: standard error:"; cat stderr.txt; fail=1; }
    done
  done
done

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
mkfifo console
$start "$dir/pipe.ipl" </dev/null >console 2>stderr.txt &
pid=$!
head -c 100 console >/dev/null
wait "$pid"
check "pipe" $? $((128 + 13))
exit $fail
