#!/bin/sh
# The interpreter's command line, one build: help, version, malformed
# command lines, exit statuses and what goes to which stream, without an
# option and in run mode (-r, -e, a program from standard input, #!
# scripts, a program too big), and the default IPL file found beside the
# program from a directory that has none.
#   cli.sh INTERPRETER NAME SCRATCH SOURCE   (NAME: morvikx or morvik)
set -u
bin=$1 name=$2 scratch=$3 src=$4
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
# output, and exactly ERR (echo's escapes) on standard error. OUT "" is
# an output of the banner alone.
status() {
  want=$1 out=$2 err=$3
  shift 3
  "$bin" "$@" </dev/null >out 2>err
  got=$?
  printf '%b' "$err" >want.err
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
# One whose reads fail once it is open (/proc/self/mem has nothing at
# its start) is not linked as a text that ended early.
status 1 "" "Can't read IPL file /proc/self/mem$nl" /proc/self/mem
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

# run STATUS OUT ERR ARGS...: runs the interpreter in run mode with ARGS
# and the file `input` as standard input; wants exit status STATUS and
# exactly OUT and ERR (echo's escapes, $nl the build's line end) on
# standard output and standard error.
input=/dev/null
run() {
  want=$1 out=$2 err=$3
  shift 3
  "$bin" "$@" <"$input" >out 2>err
  got=$?
  printf '%b' "$out" >want.out
  printf '%b' "$err" >want.err
  if [ "$got" != "$want" ] || ! cmp -s out want.out || ! cmp -s err want.err; then
    echo "$name $*: status $got (want $want); wanted out, then err:"
    cat want.out want.err
    echo "got out, then err:"
    cat out err
    fail=1
  fi
}

# Run mode: the program's output on standard output, the error display
# on standard error, led by the place as editors read it. An error in a
# library function is shown at the program's call that led there.
printf '[ main ]\nmain [\n  char b(3);\n  print("partial");\n  strcopy(b, "too long a text", 20)\n]\n' >libcall.mv
run 1 "partial" "libcall.mv:5:3: error 6: index out of range, in the library function called here$nl      strcopy(b, \"too long a text\", 20)$nl      ^$nl" -r libcall.mv
# Into one file with the output (2>&1, as an editor reads a run), the
# display begins a line of its own after a line the program left open,
# and adds no empty line after one it ended. The Linux build can tell
# that the two streams are one file; DOS cannot.
if [ "$name" = morvikx ]; then
  printf '[ println("ended");\n  x ]\n' >ended.mv
  for c in 'libcall.mv partial libcall.mv:5:3: error 6:' 'ended.mv ended ended.mv:2:4: error 26:'; do
    # shellcheck disable=SC2086
    set -- $c
    "$bin" -r "$1" >both 2>&1
    [ "$(sed -n 1p both)" = "$2" ] && sed -n 2p both | grep -qF "$3 $4 $5" ||
      { echo "$name -r $1 2>&1: not \"$2\", then \"$3 $4 $5\":"; cat both; fail=1; }
  done
fi
printf '[ int x;\n  x = 5 +\n  ]\n' >syntax.mv
guide="Guide: Quirks that surprise people"
run 1 "" "syntax.mv:2:10: error 9: syntax error$nl      x = 5 +$nl             ^${nl}hint: an expression ends at the end of its line. $guide$nl" -r syntax.mv
# A first line that begins with #! is read as an empty line.
printf '#!/usr/bin/env -S morvikx -r\n[ println("one");\n  x ]\n' >shebang.mv
run 1 "one$nl" "shebang.mv:3:4: error 26: undeclared name$nl      x ]$nl       ^$nl" -r shebang.mv
printf '#!%s -r\n[ println("script") ]\n' "$bin" >script.mv
chmod +x script.mv
[ "$(./script.mv | tr -d '\r')" = script ] || { echo "$name: ./script.mv did not run"; fail=1; }
# The shell's load and save keep that line; its run reads past it.
printf 'load shebang.mv\nsave copy.mv\nrun\nquit\n' | "$bin" >out 2>&1
if ! cmp -s shebang.mv copy.mv || ! tr -d '\r' <out | grep -q ' one$' || ! grep -qF "error 26 at line 3" out; then
  echo "$name: load, save and run of shebang.mv:"; cat out; fail=1
fi
# Under the debugger too the error goes to standard error, its stops to
# standard output.
printf '[ int i;\n  x ]\n' >dbg.mv
printf 'c\n' >c.in
input=c.in
run 1 "   1  [ int i;$nl      ^${nl}dbg> " "dbg.mv:2:4: error 26: undeclared name$nl      x ]$nl       ^$nl" -d dbg.mv
input=/dev/null
# The program from standard input, - its command word 0.
printf '[ int i; char w(20); for (i = 0; MC(i, w, 20, 1010) >= 0; ++i) println(w) ]\n' >words.mv
input=words.mv
run 0 "-${nl}one${nl}two$nl" "" -r - one two
# A program that cannot be read is a failure, not an empty program:
# a directory as standard input, and a file whose reads fail once it
# is open.
input=adir
run 1 "" "$name: cannot read -$nl" -r -
input=/dev/null
run 1 "" "$name: cannot read /proc/self/mem$nl" -r /proc/self/mem
# The program from the command line. The PC build splits its command
# tail at blanks, so there the text is the rest of the tail as given,
# blanks and all, and no words follow it.
run 0 "e$nl" "" -e '[println("e")]'
run 0 "a  b$nl" "" -e '[ println("a  b") ]'
run 1 "" "<command line>:1:3: error 26: undeclared name$nl    [x]$nl      ^$nl" -e '[x]'
words='[ char w(20); MC(0, w, 20, 1010); println(w); printnum(MC(1, w, 20, 1010)) ]'
if [ "$name" = morvikx ]; then
  run 0 "-e${nl}3" "" -e "$words" arg
else
  run 0 "-e$nl-1" "" -e "$words"
  run 0 "-e$nl-1" "" -e '[' 'char w(20); MC(0, w, 20, 1010); println(w);' 'printnum(MC(1, w, 20, 1010)) ]'
fi
# A text runs as the same text in a file does, its errors at the same
# places.
for text in '[char s(80); s(0) = 0; println(s)]' '[ char s(80); strcopy(s, "x", 80); println(s) ]' \
  '[char s(80); ...]' '[ int i; for (i = 0; i < 3; ++i) printnum(i) ]' '[ print("unclosed) ]' '[ [ ]'; do
  printf '%s' "$text" >same.mv
  "$bin" -r same.mv </dev/null >file.out 2>file.err
  fst=$?
  "$bin" -e "$text" </dev/null >out 2>err
  st=$?
  sed 's/^<command line>:/same.mv:/' err >text.err
  if [ $st != $fst ] || ! cmp -s out file.out || ! cmp -s text.err file.err; then
    echo "$name -e '$text': status $st, not $fst as from a file; out and err from the file, then from -e:"
    cat file.out file.err out err
    fail=1
  fi
done
check 2 err "$name: -e needs a program text" -e
# A program that does not fit: its size and the room there is, on
# standard error, the room as the guide gives it for this build, and at
# least the room run mode promises: 90 000 bytes in morvikx, 20 000 in
# morvik.
head -c 200000 /dev/zero | tr '\0' a >big.mv
"$bin" -r big.mv </dev/null >out 2>err
st=$?
room=$(sed -n 's/.*the room is \([0-9]*\) bytes.*/\1/p' err)
grouped=$(echo "$room" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\( \|$\)/\1 \2\3/' -e 'ta')
if [ $st != 1 ] || [ -s out ] || ! grep -qF "$name: big.mv is too big: 200000 bytes, the room is" err ||
  [ -z "$room" ] || ! grep -qF "$grouped bytes ($name)" "$src/docs/language.md" ||
  [ "$room" -lt "$(if [ "$name" = morvikx ]; then echo 90000; else echo 20000; fi)" ]; then
  echo "$name -r big.mv: status $st (want 1), the room \"$grouped bytes ($name)\" in the guide and above the target; out, then err:"
  cat out err
  fail=1
fi
# A file longer than the loader reads is too big for run mode and for
# the check alike, even when every byte of it is one the load drops.
check 1 err "$name: /dev/zero is too big: more than 16777216 bytes, the room is $room bytes" -r /dev/zero
check 1 err "/dev/zero:1:1: error: the program is too big: more than 16777216 bytes, the room is $room bytes" \
  --check /dev/zero
# The limits page gives the same room for a program of run mode.
if ! grep -F 'program of run mode' "$src/docs/limits.md" | grep -qF "up to $grouped bytes"; then
  echo "$name: the room $grouped is not the limits' program of run mode"
  fail=1
fi
# The shell's load of a text that does not fit: the room it names is
# the one the limits give for this build.
printf 'load big.mv\nquit\n' | "$bin" >out 2>err
shellroom=$(tr -d '\r' <out | sed -n 's/^> too big: the text holds \([0-9]*\) bytes$/\1/p')
sgrouped=$(echo "$shellroom" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\( \|$\)/\1 \2\3/' -e 'ta')
if [ -z "$shellroom" ] || ! grep -F 'text of the shell' "$src/docs/limits.md" | grep -qF "up to $sgrouped bytes"; then
  echo "$name: load big.mv: the room \"$sgrouped\" is not the limits' text of the shell; out, then err:"
  cat out err
  fail=1
fi
# The guide gives it too, for each build in one sentence.
guided=$(tr '\n' ' ' <"$src/docs/language.md" |
  sed -n 's/.*The shell.s `load` takes up to \([0-9 ]*\) bytes (morvikx) or \([0-9 ]*\) (morvik).*/\1:\2/p')
[ "$name" = morvikx ] && guided=${guided%%:*} || guided=${guided#*:}
[ "$guided" = "$sgrouped" ] || { echo "$name: the guide gives the shell's load \"$guided\", the shell says $sgrouped"; fail=1; }
input=big.mv
run 1 "" "$name: <stdin> is too big: 200000 bytes, the room is $room bytes$nl" -r -
input=/dev/null

# --check: the findings on standard error, nothing run, status 1 only
# for an error. checked STATUS FILE-TEXT WANTED-STDERR (echo's escapes).
checked() {
  printf '%b' "$2" >checked.mv
  printf '%b' "$3" >want.err
  "$bin" --check checked.mv </dev/null >out 2>err
  got=$?
  if [ "$got" != "$1" ] || ! cmp -s err want.err || [ -s out ]; then
    echo "$name --check of:"; cat checked.mv; echo "status $got (want $1), wanted on stderr:"; cat want.err
    echo "got out, then err:"; cat out err
    fail=1
  fi
}
checked 0 '[ main() ]\nmain [ println("never run") ]\n' ''
checked 0 '' ''
# A link error, as a run records it; the functions before it are still
# read, but with the globals after it unknown no name is called undeclared.
checked 1 '[ main() ]\nmain [ x = 1; printnum(1, 2) ]\n42\n[ ]\n' \
  'checked.mv:2:15: error 21: wrong number of arguments, in the library function called here: printnum takes 1, the call gives 2\nchecked.mv:3:1: error 20: not a declaration or a function\n'
checked 1 '[ main() ]\nmain \n' 'checked.mv:2:6: error 22: a function without a body\n'
checked 1 '[ main() ]\nmain [ [ ]\n' 'checked.mv:2:7: error 2: a quote or a bracket is not closed\n'
# Argument counts: at the program's function where the binding stops, at
# the call for the library's; a call whose list a run reads otherwise is
# not counted.
checked 1 '[ main() ]\nmain [\n  if (0) f(1, 2);\n  printnum(1, 2);\n  f(g 1, 2)\n]\nf int n; [ ]\ng int a, b; [ ]\n' \
  'checked.mv:4:3: error 21: wrong number of arguments, in the library function called here: printnum takes 1, the call gives 2\nchecked.mv:7:10: error 21: wrong number of arguments: f takes 1, the call at 3:10 gives 2\n'
# Locals, parameters, globals and the library are declared; a name used
# before its declaration is no warning; the machine call is no name.
checked 0 '[ main() ]\nint g(3);\nmain [ int i; i = strlen("ab") + g(1); j = 1; int j; MC(1, 14) ]\n' ''
checked 0 '[ main() ]\nmain [ print("é"); print("a\\nb") ]\n' ''
checked 0 '[ main() ]\nmain [ print("unclosed) ]\n' 'checked.mv:2:14: warning: a quote is not closed\n'
# Columns count characters, as a run's display does (bytes in the PC build).
col=24
[ "$name" = morvik ] && col=25
checked 0 '[ main() ]\nmain [ print("é"); nope ]\n' \
  "checked.mv:2:$col: warning: undeclared name nope: nothing declares it in the function, the program or the library\n"
# A break that no loop of its function holds, a statement after a return
# in its block; a break in a loop's branch, a return in a branch or last
# in its block, and a return whose end a quote may hide, are none.
checked 0 '[ main() ]\nmain [\n  int i;\n  while (i < 3) [ ++i; if (i == 2) break ]\n  for (i = 0; i < 3; ++i) if (i) break;\n  f();\n  return;\n  println("never")\n]\nf [\n  if (1) return 1;\n  break;\n  return "x;y"\n]\ng [ [ return 1 ] ; ]\n' \
  'checked.mv:8:3: warning: code after return: the statements after it in this block never run\nchecked.mv:12:3: warning: break outside any loop of its function: it ends the loop of a caller\n'
# Nothing runs: a global's size that calls stops the check's link there.
checked 0 '[ main() ]\nint n(strlen("abc"));\nmain [ f() ]\nf [ ]\n' \
  "checked.mv:2:7: warning: a global's size here calls a function or a machine call, which the check does not run: the link is not checked past it\n"
checked 0 '[ main() ]\nint n(MC(2));\nmain [ ]\n' \
  "checked.mv:2:12: warning: a global's size here calls a function or a machine call, which the check does not run: the link is not checked past it\n"
check 2 err "$name: --check needs a program file" --check
check 1 err "$name: cannot read nosuch.mv" --check nosuch.mv
check 1 err "big.mv:1:1: error: the program is too big: 200000 bytes, the room is $room bytes" --check big.mv

# Random numbers without a seed come from the clock: runs a little apart
# draw differently. With the same seed they draw alike, in both builds
# (the program tests pin that sequence).
printf '[ main() ]\nmain [ int i; for (i = 0; i < 6; ++i) printf("%%d ", random(30000)) ]\n' >rand.mv
"$bin" -r rand.mv >rand1 2>&1
sleep 0.05
"$bin" -r rand.mv >rand2 2>&1
if [ "$(wc -w <rand1)" != 6 ] || cmp -s rand1 rand2; then
  echo "$name: random without a seed drew the same in two runs, or not 6 numbers:"; cat rand1 rand2; fail=1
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
