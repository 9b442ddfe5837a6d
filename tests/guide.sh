#!/bin/sh
# Runs the guide's examples that show what they print: each ```morvik
# block followed by an ```output block (an ```input block between them is
# its standard input) runs with -r and must print exactly that, exit
# status 0. A block that does not begin with [ or a comment is a
# fragment and runs as the body of main. The PC build's line ends are
# read as the Linux build's.
#   guide.sh INTERPRETER GUIDE SCRATCH
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") guide=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
awk -v dir="$scratch" '
  /^```morvik$/ { n++; kind = "mv"; file = dir "/" n ".mv"; printf "" >file; next }
  /^```input$/  { kind = "in"; file = dir "/" n ".in"; printf "" >file; next }
  /^```output$/ { kind = "out"; file = dir "/" n ".out"; printf "" >file; next }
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
  (cd "$scratch" && "$bin" -r "$n.mv" <"$input" >"$n.got" 2>"$n.err")
  status=$?
  ran=$((ran + 1))
  if ! tr -d '\r' <"$n.got" | cmp -s - "$want" || [ "$status" != 0 ]; then
    echo "the guide's example $(basename "$n") (exit status $status):"
    cat "$n.mv"
    tr -d '\r' <"$n.got" | diff -u --text "$want" - | head -40
    cat "$n.err"
    fail=1
  fi
done
[ "$ran" -gt 0 ] || { echo "no examples found in $guide"; exit 1; }
echo "$ran examples"
exit $fail
