#!/bin/sh
# The limits a program meets first, as the guide gives them: each probe
# prints its level (or pass) as it begins it and ends with an error; the
# last level printed and the error's code must be the guide's figures,
# under -r and under the shell's run, and the guide must say them.
#   limits.sh INTERPRETER SRC SCRATCH
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") src=$(cd "$2" && pwd) scratch=$3
guide=$src/docs/language.md
limits=$src/docs/limits.md
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
fail=0

# probe NAME MODE LEVELS CODE PROGRAM: MODE is -r or run.
probe() {
  printf '%s\n' "$5" >"$1.mv"
  if [ "$2" = -r ]; then
    "$bin" -r "$1.mv" >out 2>err </dev/null
  else
    printf 'load %s.mv\nrun\nquit\nquit\n' "$1" | "$bin" >out 2>err
  fi
  got=$(tr -d '\r' <out | tr '\n' ' ' | sed 's/error .*//' | tr ' ' '\n' | grep -E '^[0-9]+$' | tail -n 1)
  code=$(cat out err | tr -d '\r' | sed -n 's/.*error \([0-9]*\).*/\1/p' | head -n 1)
  if [ "$got" != "$3" ] || [ "$code" != "$4" ]; then
    echo "$1 ($2): $got levels, error $code; the guide says $3 levels, error $4"
    fail=1
  fi
}

# says FILE TEXT: the document gives this figure.
says() {
  if ! tr '\n' ' ' <"$1" | grep -qF -- "$2"; then
    echo "$(basename "$1") does not say: $2"
    fail=1
  fi
}

# The value stack: a level that waits on x = f(...) or 1 + f(...) holds
# entries until the call returns; printf's own call needs one more.
assign='[ main() ]
main [ f(1) ]
f int n; [ int x; MC(n, 14); MC(32, 1); x = f(n + 1); return x ]'
plus='[ main() ]
main [ f(1) ]
f int n; [ MC(n, 14); MC(32, 1); return 1 + f(n + 1) ]'
printf='[ main() ]
main [ f(1) ]
f int n; [ int x; printf("%d ", n); x = f(n + 1); return x ]'
# A parser of three functions, each v = ... of the next: n parentheses
# around a 1, n counting up, until one nests too deep.
parser='[ main() ]
int pos, src;
main [
  char s(200); int i, n;
  for (n = 1; n < 20; ++n) [
    for (i = 0; i < n; ++i) [ s(i) = 40; s(n + 1 + i) = 41 ]
    s(n) = 49; s(2 * n + 1) = 0; pos = 0; src = s;
    expr(); printnum(n); putch(32)
  ]
]
at [ char s(0); s = src; return s(pos) ]
expr [ int v; v = term(); while (at() == 43) [ ++pos; v = v + term() ] return v ]
term [ int v; v = factor(); while (at() == 42) [ ++pos; v = v * factor() ] return v ]
factor [ int v; if (at() == 40) [ ++pos; v = expr(); ++pos; return v ] ++pos; return 1 ]'
# The names: a parameter and two locals at each level; a declaration
# inside a loop, one record each pass.
names='[ main() ]
main [ f(1) ]
f int n; [ int a, b; MC(n, 14); MC(32, 1); f(n + 1) ]'
loop='[ main() ]
main [ int i; while (1) [ int x; ++i; MC(i, 14); MC(32, 1) ] ]'
# The scopes: a recursion that keeps nothing pending and declares nothing.
scopes='[ main() ]
int d;
main [ f() ]
f [ ++d; MC(d, 14); MC(32, 1); f() ]'
times='[ main() ]
main [ f(1) ]
f int n; [ MC(n, 14); MC(32, 1); return n * f(n + 1) ]'

for mode in -r run; do
  probe assign $mode 30 16 "$assign"
  probe plus $mode 30 16 "$plus"
  probe printf $mode 29 16 "$printf"
  probe parser $mode 9 16 "$parser"
done
probe names -r 39 18 "$names"
probe names run 25 18 "$names"
probe loop -r 119 18 "$loop"
probe loop run 77 18 "$loop"
probe scopes -r 107 17 "$scopes"
probe scopes run 104 17 "$scopes"
probe times -r 107 17 "$times"

says "$guide" '| the value stack: 31 pending values | 30 levels | 30 levels |'
says "$guide" 'runs 30 levels and its 31st call is error 16'
says "$guide" 'leaves room for 29'
says "$guide" 'nests 9 parentheses'
says "$guide" '| the names: 201 records | 121 for the program | 79 |'
says "$guide" 'runs 39 levels (25 under `run`)'
says "$guide" 'runs 119 passes (77 under `run`)'
says "$guide" '| the scopes: 114 frames | 107 calls | 104 calls |'
says "$guide" 'runs 107 calls (104 under `run`)'
says "$guide" 'the library and the shell take 122 names and 10 scopes'
says "$guide" '107 calls deep in a program run with `-r` (the scope table holds 114 scopes), 104 under the shell'"'"'s `run`'
says "$guide" 'stops after 30 levels with error 16'
says "$limits" 'stack (30 levels of `x = f(...)`), the names (121 for a program run with `-r`, 79 under the shell'"'"'s `run`) and the scopes (107 calls with `-r`, 104 under `run`)'
exit $fail
