#!/bin/sh
# The interpreter's command line, one build: help, version, malformed
# command lines, a program file that cannot be read, and the default IPL
# file found beside the program from a directory that has none.
#   cli.sh INTERPRETER NAME SCRATCH   (NAME: morvikx or morvik)
set -u
bin=$1 name=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
fail=0

# check STATUS STREAM TEXT ARGS...: runs the interpreter with ARGS and no
# input; wants exit status STATUS and TEXT on STREAM (out or err), and
# nothing on the other stream.
check() {
  want=$1 stream=$2 text=$3
  shift 3
  "$bin" "$@" </dev/null >out 2>err
  got=$?
  other=err
  [ "$stream" = err ] && other=out
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" "$stream" || [ -s "$other" ]; then
    echo "$name $*: status $got (want $want), wanted \"$text\" on std$stream; out, then err:"
    cat out err
    fail=1
  fi
}

check 0 out "usage: $name [word ...] [IPL-FILE]" --help
check 0 out "-r, --run FILE" -h
check 0 out "$name 1.0 (morvik/PC Interpreter  Version" --version
# Help and version that cannot be written are not reported as shown.
for opt in --help --version; do
  "$bin" $opt >/dev/full 2>err
  st=$?
  if [ $st != 1 ] || ! grep -qF "Can't write standard output" err; then
    echo "$name $opt >/dev/full: status $st (want 1), stderr:"; cat err; fail=1
  fi
done
check 2 err "$name: unknown option -x ($name --help shows the options)" -x prog.ipl
check 2 err "$name: unknown option --bogus ($name --help shows the options)" --bogus prog.ipl
check 2 err "$name: -r needs a program file" -r
check 2 err "$name: --run needs a program file" words --run
check 2 err "$name: -d needs a program file" -d
check 1 err "$name: cannot read nosuch.mv" -r nosuch.mv
mkdir -p adir
check 1 err "$name: cannot read adir" -r adir
# status OUT ERR ARGS...: runs the interpreter with ARGS and no input;
# wants exit status STATUS, the text OUT among the lines of standard
# output, and exactly ERR (printf's escapes) on standard error. OUT "" is
# an output of the banner alone.
status() {
  want=$1 out=$2 err=$3
  shift 3
  "$bin" "$@" </dev/null >out 2>err
  got=$?
  printf "$err" >want.err
  tail -n +5 out >got.out
  if [ "$got" != "$want" ] || ! cmp -s err want.err || { [ -z "$out" ] && [ -s got.out ]; } ||
    { [ -n "$out" ] && ! grep -qF -- "$out" got.out; }; then
    echo "$name $*: status $got (want $want), wanted \"$out\" after the banner and on stderr:"
    cat want.err
    echo "got out, then err:"
    cat out err
    fail=1
  fi
}

# The words before the last argument are ignored, options after it too.
# An IPL file that cannot be opened is a failure, said on standard error.
nl='\n'
[ "$name" = morvik ] && nl='\r\n'
status 1 "" "Can't open IPL file nosuch.ipl$nl" one two nosuch.ipl
status 1 "" "Can't open IPL file -x$nl" -x
status 1 "" "Can't open IPL file --bogus$nl" --bogus
status 1 "" "Can't open IPL file adir$nl" adir
# A command line longer than the PC build's command tail is cut at its
# end: the long last word, cut, is still the IPL file.
long=$(printf '%9000s' '' | tr ' ' a)
"$bin" x "$long" </dev/null >out 2>err
st=$?
if [ $st != 1 ] || ! grep -qF "Can't open IPL file aaaa" err; then
  echo "$name x LONG: status $st (want 1), stderr:"; cat err; fail=1
fi
# More words than the interpreter keeps: the last is still the IPL file.
# shellcheck disable=SC2046
status 1 "" "Can't open IPL file nosuch.ipl$nl" $(seq 300) nosuch.ipl

# A top-level run that ends with an error exits with status 1. The Linux
# build's raw report stays on standard output; standard error gets the
# place as editors read it, and for 20 and 26, the marks of a program
# for the library, how to run that. The PC build says nothing.
printf '/* needs the library\n[ println("hi") ]\n' >lib.mv
printf '[ MC(1, 14) ]\n(1)\n' >item.ipl
printf '[ int x;\n\tx = ; ]\n' >syntax.ipl
printf '[ int x;\n  x = (1 +\n' >open.ipl
: >empty.ipl
printf '[ MC(7, 14); MC(10); x ]\n' >end.ipl
printf '[ MC(3, 1012) ]\n' >three.ipl
printf '[ MC(8, 14) ]\n' >fine.ipl
if [ "$name" = morvikx ]; then
  hint="hint: a program file runs with the library: morvikx -r"
  status 1 "Error 26" "lib.mv:2:10: error 26: undeclared name\n$hint lib.mv\n" lib.mv
  status 1 "Error 20" "item.ipl:2:1: error 20: not a declaration or a function\n$hint item.ipl\n" item.ipl
  status 1 "Error 9" "syntax.ipl:2:6: error 9: syntax error\n" syntax.ipl
  status 1 "Error 2" "open.ipl:1:2: error 2: a quote or a bracket is not closed\n" open.ipl
  status 1 "Error 9" "empty.ipl:1:1: error 9: syntax error\n" empty.ipl
else
  for f in lib.mv item.ipl syntax.ipl open.ipl empty.ipl; do status 1 "" "" $f; done
fi
# Service 10, 1012 and a run that ends normally keep their statuses.
status 0 7 "" end.ipl
status 3 "" "" three.ipl
status 0 8 "" fine.ipl
# The shell ends normally after a run of its own that failed.
printf 'insert\n[ x ]\n.\nrun\nquit\n' >cmds
"$bin" <cmds >out 2>err
st=$?
if [ $st != 0 ] || ! grep -qF "undeclared name" out || [ -s err ]; then
  echo "$name: the shell after a failed run: status $st (want 0); out, then err:"; cat out err; fail=1
fi

# --help and --version print one text and no banner; the version is one line.
"$bin" --version >out 2>&1
[ "$(wc -l <out)" = 1 ] || { echo "$name --version: not one line:"; cat out; fail=1; }

# With no IPL argument, in a directory without one, the IPL file beside
# the program is found: the shell starts.
echo quit | "$bin" >out 2>err
grep -qF "Type help for the commands." out || { echo "$name found no IPL file beside it:"; cat out err; fail=1; }

[ $fail = 0 ] && echo "$name: command line as expected"
exit $fail
