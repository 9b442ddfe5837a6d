#!/bin/sh
# Runs one program test: the interpreter on NAME.ipl, standard input from
# NAME.in (or nothing), in a scratch directory filled from NAME.d/ when it
# exists; compares everything after the 4 banner lines (all of it, banner
# included, when NAME.banner exists, and all of it in run mode, -r, --run,
# -d or --debug, which prints no banner) with the expected output, NAME.PROFILE.out
# or else NAME.out, and shows the difference; compares the standard error
# with NAME.PROFILE.err or NAME.err where one exists (@IPL@ in it stands
# for NAME.ipl); compares the exit
# status with NAME.PROFILE.status or else NAME.status (default 0). With
# NAME.pipe (empty) the input comes through a pipe, a line at a time and
# a little after the one before, as from a slower writer. In NAME.args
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
for f in "$dir/$name.status" "$dir/$name.$profile.status"; do
  [ -f "$f" ] && want_status=$(cat "$f")
done

# Writes the file $1 a line at a time, the last one also without its
# line end.
feed() {
  while IFS= read -r f_line; do printf '%s\n' "$f_line"; sleep 0.05; done <"$1"
  [ -z "$f_line" ] || printf '%s' "$f_line"
}

cd "$scratch" || exit 2
# One environment variable of a known value, for the programs that read one.
if [ -f "$dir/$name.pipe" ]; then
  # shellcheck disable=SC2086
  feed "$input" | MORVIK_TEST_VALUE=environment "$bin" $args >raw.out 2>stderr.out
else
  # shellcheck disable=SC2086
  MORVIK_TEST_VALUE=environment "$bin" $args <"$input" >raw.out 2>stderr.out
fi
status=$?
whole=
[ -f "$dir/$name.banner" ] && whole=1
case " $args " in *" -r "* | *" --run "* | *" -d "* | *" --debug "*) whole=1 ;; esac
if [ -n "$whole" ]; then
  cp raw.out got.out
else
  tail -n +5 raw.out >got.out
fi

want=$dir/$name.$profile.out
[ -f "$want" ] || want=$dir/$name.out
fail=0
if ! cmp -s got.out "$want"; then
  echo "output differs from $(basename "$want"):"
  diff -u --text "$want" got.out | head -80
  fail=1
fi
want_err=$dir/$name.$profile.err
[ -f "$want_err" ] || want_err=$dir/$name.err
if [ -f "$want_err" ]; then
  sed "s|@IPL@|$dir/$name.ipl|g" "$want_err" >want.err && want_err=want.err
fi
if [ -f "$want_err" ] && ! cmp -s stderr.out "$want_err"; then
  echo "standard error differs from $(basename "$want_err"):"
  diff -u --text "$want_err" stderr.out | head -40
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
