#!/bin/sh
# Runs one program test: the interpreter on NAME.ipl, standard input from
# NAME.in (or nothing), in a scratch directory filled from NAME.d/ when it
# exists; compares everything after the 4 banner lines with the expected
# output, and the exit status with NAME.status (default 0). In NAME.args
# @IPL@ stands for NAME.ipl and @SHELL@ for the profile's start-up program
# made beside the interpreter; in NAME.in @IPL@ stands for NAME.ipl.
#   run_program.sh INTERPRETER PROFILE DIR NAME SCRATCH
set -u
bin=$1 profile=$2 dir=$3 name=$4 scratch=$5

rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
[ -d "$dir/$name.d" ] && cp -R "$dir/$name.d/." "$scratch/"
input=/dev/null
[ -f "$dir/$name.in" ] && input=$dir/$name.in
if grep -q @IPL@ "$input"; then
  sed "s|@IPL@|$dir/$name.ipl|g" "$input" >"$scratch.in" && input=$scratch.in
fi
shell=$(dirname "$bin")/morvikx.ipl
[ "$profile" = pc ] && shell=$(dirname "$bin")/morvik.ipl
args=$dir/$name.ipl
[ -f "$dir/$name.args" ] && args=$(sed -e "s|@IPL@|$dir/$name.ipl|g" -e "s|@SHELL@|$shell|g" "$dir/$name.args")
want_status=0
[ -f "$dir/$name.status" ] && want_status=$(cat "$dir/$name.status")

cd "$scratch" || exit 2
# shellcheck disable=SC2086
"$bin" $args <"$input" >raw.out 2>stderr.out
status=$?
tail -n +5 raw.out >got.out

fail=0
if ! cmp -s got.out "$dir/$name.$profile.out"; then
  echo "output differs from $name.$profile.out (expected, then got):"
  od -c "$dir/$name.$profile.out" | head -40
  echo ---
  od -c got.out | head -40
  fail=1
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi
if [ -f "$dir/$name.check" ]; then
  sh "$dir/$name.check" "$scratch" "$profile" || { echo "check script failed"; fail=1; }
fi
exit $fail
