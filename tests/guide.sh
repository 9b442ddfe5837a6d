#!/bin/sh
# Runs the guide's examples that show what they print: each ```morvik
# block followed by an ```output block runs with -r and must print exactly
# that, exit status 0. Between the two may stand an ```input block, its
# standard input, and a ```command block, the line that runs it:
# `$ [NAME=value ...] morvikx -r FILE [word ...]` (words split at blanks),
# which names the program's file and gives its command words and
# environment. An ```stderr block after the output is what it writes to
# standard error; without one it must write nothing there. A block that
# does not begin with [ or a comment is a fragment and runs as the body
# of main. The PC build's line ends are read as the Linux build's.
#   guide.sh INTERPRETER GUIDE SCRATCH
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") guide=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
awk -v dir="$scratch" '
  /^```morvik$/  { n++; kind = "mv"; file = dir "/" n ".mv"; printf "" >file; next }
  /^```input$/   { kind = "in"; file = dir "/" n ".in"; printf "" >file; next }
  /^```command$/ { kind = "cmd"; file = dir "/" n ".cmd"; printf "" >file; next }
  /^```output$/  { kind = "out"; file = dir "/" n ".out"; printf "" >file; next }
  /^```stderr$/  { kind = "err"; file = dir "/" n ".err"; printf "" >file; next }
  /^```/ { if (kind != "") close(file); kind = ""; next }
  kind != "" { print >>file }
' "$guide"
fail=0 ran=0
for want in "$scratch"/*.out; do
  [ -f "$want" ] || continue
  n=${want%.out}
  if ! head -n 1 "$n.mv" | grep -q '^\(\[\|/\*\)'; then
    { echo "[ main() ]"; echo "main ["; cat "$n.mv"; echo "]"; } >"$n.prog" && mv "$n.prog" "$n.mv"
  fi
  input=/dev/null
  [ -f "$n.in" ] && input=$n.in
  [ -f "$n.err" ] || : >"$n.err"
  # The command line: its environment, the program's file name, its words.
  envs='' file=$(basename "$n").mv
  if [ -f "$n.cmd" ]; then
    set -f
    # shellcheck disable=SC2046
    set -- $(sed -n 's/^\$ //p' "$n.cmd")
    set +f
    while [ $# -gt 0 ] && case $1 in *=*) true ;; *) false ;; esac; do
      envs="$envs $1"; shift
    done
    if [ $# -lt 3 ] || [ "$2" != -r ]; then
      echo "the guide's example $(basename "$n"): no command line of -r in its command block"
      fail=1; continue
    fi
    file=$3; shift 3
    cp "$n.mv" "$scratch/$file" || exit 2
  else
    set --
  fi
  # shellcheck disable=SC2086
  (cd "$scratch" && env $envs "$bin" -r "$file" "$@" <"$input" >"$n.got" 2>"$n.goterr")
  status=$?
  ran=$((ran + 1))
  if ! tr -d '\r' <"$n.got" | cmp -s - "$want" || ! tr -d '\r' <"$n.goterr" | cmp -s - "$n.err" ||
     [ "$status" != 0 ]; then
    echo "the guide's example $(basename "$n") (exit status $status):"
    cat "$n.mv"
    tr -d '\r' <"$n.got" | diff -u --text "$want" - | head -40
    tr -d '\r' <"$n.goterr" | diff -u --text "$n.err" - | head -20
    fail=1
  fi
done
[ "$ran" -gt 0 ] || { echo "no examples found in $guide"; exit 1; }
echo "$ran examples"
exit $fail
