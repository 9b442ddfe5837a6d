#!/bin/sh
# Runs the README's transcripts as a new user would type them after the
# set-up, in a scratch directory where build/ is the build and examples/
# the examples. A block of commands led by "$ " runs as one shell script,
# and what it writes on both streams must be what the block shows after
# each command. A block that is a session at the shell's prompt (it
# starts with `$ build/morvikx` alone, or at the prompt "> ") is typed
# into that shell in a terminal (tmux), each line once its prompt shows,
# and the screen must show the block (a session that begins at the prompt
# need not show its end). In both, a line "..." stands for any lines.
# guessim's transcript is not run: its games are drawn at random.
# A command shown without its output that runs a program of build/
# (alone, or at the end of a pipe) must end with status 0, with "c" and
# the end of the input as its standard input; and `make run`, the set-up,
# must build every program of build/ that the README runs.
#   readme.sh README BUILD SRC SCRATCH   (without tmux the sessions are skipped)
set -u
readme=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd) scratch=$4
top=$scratch
rm -rf "$top" && mkdir -p "$top/run" || exit 2
# The user stands in the source tree: its IPL files and examples are there.
for f in "$src"/*.ipl "$src/examples"; do ln -s "$f" "$top/run/" || exit 2; done
ln -s "$build" "$top/run/build" || exit 2

# Every block as N.block, as it stands; N.kind says "script" for a
# transcript of "$ " commands and "session" for one at the shell's prompt.
awk -v dir="$top" '
  /^```/ {
    if (inblock && kind != "") { close(file); print kind > (dir "/" n ".kind"); close(dir "/" n ".kind") }
    inblock = !inblock; kind = ""; n++; file = dir "/" n ".block"; printf "" > file; first = 1; next
  }
  inblock {
    if (first && ($0 == "$ build/morvikx" || $0 ~ /^> /)) kind = "session"
    else if (first && /^\$ / && !/guessim/) kind = "script"
    first = 0
    print > file
  }
' "$readme"

# Whether the lines of file $2 are those of file $1, each "..." in $1
# standing for any lines; with $3 = prefix, $2 may go on after them.
matches() {
  awk -v prefix="${3:-}" '
    FNR == NR { want[++nw] = $0; next }
    { got[++ng] = $0 }
    function m(i, j,   k) {
      if (i > nw) return prefix != "" || j > ng
      if (want[i] == "...") {
        for (k = j; k <= ng + 1; k++) if (m(i + 1, k)) return 1
        return 0
      }
      return j <= ng && want[i] == got[j] && m(i + 1, j + 1)
    }
    END { exit !m(1, 1) }
  ' "$1" "$2"
}

fail=0 scripts=0 sessions=0 commands=0
# The programs make run builds, from the Makefile's rule.
built=$(sed -n '/^run:/,/^[^	]/s/.*--target \([^\n]*\)/\1/p' "$src/Makefile")
for prog in $(grep -o 'build/[a-z][a-z]*' "$readme" | sort -u); do
  case " $built " in
    *" ${prog#build/} "*) ;;
    *) echo "the README runs $prog, which make run does not build (it builds $built)"; fail=1 ;;
  esac
done
# The commands shown without their output, each line as it stands, up to
# the blanks and the # of its comment.
printf 'c\n' >"$top/c.in"
for block in "$top"/*.block; do
  [ -f "${block%.block}.kind" ] && continue
  while IFS= read -r line; do
    case $line in
      build/* | *"| build/"*) ;;
      *) continue ;;
    esac
    line=$(printf '%s\n' "$line" | sed 's/  *#.*//')
    commands=$((commands + 1))
    (cd "$top/run" && timeout 120 sh -c "$line" <"$top/c.in" >"$top/command.out" 2>&1)
    status=$?
    if [ $status != 0 ]; then
      echo "the README's command '$line' ended with status $status:"
      head -20 "$top/command.out"
      fail=1
    fi
  done <"$block"
done
for kind in "$top"/*.kind; do
  [ -f "$kind" ] || continue
  n=${kind%.kind}
  [ "$(cat "$kind")" = script ] || continue
  # Each command is echoed as the block shows it, then run with $? of
  # the command before it.
  awk 'BEGIN { print "st=0" }
       /^\$ / { c = substr($0, 3); q = c; gsub(/\047/, "\047\\\047\047", q)
                print "printf \047%s\\n\047 \047$ " q "\047"; print "(exit $st)"; print c; print "st=$?" }' "$n.block" >"$n.sh"
  (cd "$top/run" && sh "$n.sh") >"$n.got" 2>&1
  scripts=$((scripts + 1))
  if ! matches "$n.block" "$n.got"; then
    echo "the README's transcript $(basename "$n") is not what its commands write:"
    diff -u "$n.block" "$n.got" | head -40
    fail=1
  fi
done

if command -v tmux >/dev/null 2>&1; then
  scratch=$scratch/tmux
  . "$(dirname "$0")/tmux.sh"
  # The lines typed at the shell's prompts, and a count of the prompts.
  typed() { sed -n 's/^\(> \|\.\.\. \|dbg> \)//p' "$1"; }
  # (the terminal's copy of the screen keeps no blanks at a line's end)
  prompts() { tm capture-pane -p -S - -t "$1" 2>/dev/null | grep -Ec '^(>|\.\.\.|dbg>)( |$)'; }
  atleast() { [ "$(prompts "$1")" -ge "$2" ]; }
  for kind in "$top"/*.kind; do
    [ -f "$kind" ] || continue
    n=${kind%.kind}
    [ "$(cat "$kind")" = session ] || continue
    s=s$(basename "$n")
    mkdir -p "$scratch/home-$s"
    tm new-session -d -s "$s" -x 100 -y 200 \
      "cd '$top/run' && HOME='$scratch/home-$s' build/morvikx; echo \"status \$?\"; exec sleep 60"
    # A session that begins at the prompt has the greeting before it and
    # need not end where the block does.
    if head -n 1 "$n.block" | grep -q '^\$ '; then
      sed 1d "$n.block" >"$n.want" && mode=
    else
      { echo ...; cat "$n.block"; } >"$n.want" && mode=prefix
    fi
    k=0 ok=1
    typed "$n.block" >"$n.typed"
    while IFS= read -r line; do
      k=$((k + 1))
      retry "$s" "prompt $k" atleast "$s" "$k" || { ok=0; break; }
      enter "$s" "$line" || { ok=0; break; }
    done <"$n.typed"
    # Its end: the shell has left, or the next prompt is there.
    if [ $ok = 1 ]; then
      if [ -z "$mode" ]; then await "$s" "status 0" || ok=0
      else retry "$s" "prompt $((k + 1))" atleast "$s" $((k + 1)) || ok=0
      fi
    fi
    # The screen, without the status line and the empty lines at its end.
    tm capture-pane -p -S - -t "$s" | sed -e '/^status [0-9]*$/d' |
      awk '{ l[NR] = $0 } $0 != "" { last = NR } END { for (i = 1; i <= last; i++) print l[i] }' >"$n.got"
    sessions=$((sessions + 1))
    if [ $ok = 0 ] || ! matches "$n.want" "$n.got" "$mode"; then
      echo "the README's session $(basename "$n") at a terminal is not what the shell shows:"
      diff -u "$n.want" "$n.got" | head -60
      fail=1
    fi
    tm kill-session -t "$s"
  done
else
  echo "tmux is not installed: the README's sessions at the shell's prompt are not run"
fi
[ $scripts -ge 1 ] || { echo "no transcript of commands found in the README"; fail=1; }
[ $fail = 1 ] || echo "README: $commands commands run, $scripts transcripts of commands and $sessions sessions at the prompt show what runs"
exit $fail
