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
check 2 err "$name: -r needs a program file" -r
check 2 err "$name: --run needs a program file" words --run
check 2 err "$name: -d needs a program file" -d
check 1 err "$name: cannot read nosuch.mv" -r nosuch.mv
mkdir -p adir
check 1 err "$name: cannot read adir" -r adir
# The words before the last argument are ignored, options after it too.
check 0 out "Can't open IPL file nosuch.ipl" one two nosuch.ipl
check 0 out "Can't open IPL file -x" -x
# A command line longer than the PC build's command tail is cut at its
# end: the long last word, cut, is still the IPL file.
long=$(printf '%9000s' '' | tr ' ' a)
check 0 out "Can't open IPL file aaaa" x "$long"
# More words than the interpreter keeps: the last is still the IPL file.
# shellcheck disable=SC2046
check 0 out "Can't open IPL file nosuch.ipl" $(seq 300) nosuch.ipl

# --help and --version print one text and no banner; the version is one line.
"$bin" --version >out 2>&1
[ "$(wc -l <out)" = 1 ] || { echo "$name --version: not one line:"; cat out; fail=1; }

# With no IPL argument, in a directory without one, the IPL file beside
# the program is found: the shell starts.
echo quit | "$bin" >out 2>err
grep -qF "Type help for the commands." out || { echo "$name found no IPL file beside it:"; cat out err; fail=1; }

[ $fail = 0 ] && echo "$name: command line as expected"
exit $fail
