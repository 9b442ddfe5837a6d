# Sourced by the terminal tests once `scratch` names their scratch
# directory: leaves the test with status 77 (skipped) when tmux is not
# installed, makes the directory afresh, and starts a private tmux server
# there (stopped at exit). Then `tm` talks to that server, `start` opens
# a session in the scratch directory, `shell` one on the shell, `enter`
# types a line, `await`, `seen` and `lines` wait for texts on a session's
# screen, `say` types a line and waits, and `both` runs a test in both
# builds.
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch" || exit 2
sock=$scratch/tmux.sock
[ ${#sock} -lt 100 ] || sock=$(mktemp -u /tmp/morvik-tmux.XXXXXX)
export TERM=xterm
tm() { tmux -S "$sock" -f /dev/null "$@"; }
# Every process of the sessions (not the test's own) carries the
# server's socket in its environment. A sanitizer build that a hangup
# ended can hang in its leak check at exit, spinning, long after the
# test: at the end, the server gone, whatever of this test's sessions is
# still there is killed.
leftovers() {
  grep -lsaF "MORVIK_TMUX_TEST=$sock" /proc/[0-9]*/environ | sed 's|^/proc/\([0-9]*\)/environ$|\1|'
}
finish() {
  tm kill-server >/dev/null 2>&1
  rm -f "$sock"
  f_i=0
  while [ $f_i -lt 20 ] && [ -n "$(leftovers)" ]; do sleep 0.1; f_i=$((f_i + 1)); done
  leftovers | xargs -r kill -KILL 2>/dev/null
}
trap finish EXIT
# A session that keeps the server up for the whole test: the server ends
# when its last session does, and a session opened while it ends (right
# after a test's kill-session) finds it gone ("server exited
# unexpectedly").
tm new-session -d -s keep "exec sleep 3600" || exit 2
tm set-environment -g MORVIK_TMUX_TEST "$sock"

# Opens session $1, 100 columns by $2 rows, running the shell command $3
# in the scratch directory; when it ends, the pane shows "status N" with
# its exit status and stays open.
start() {
  tm new-session -d -s "$1" -x 100 -y "$2" \
    "cd '$scratch' && $3; echo \"status \$?\"; exec sleep 60"
}

# Opens session $1, $2 rows, on the shell of the interpreter $3 with
# the IPL file $4 and the home directory $scratch/home-$1 (the same for
# each session of that name), and waits for its greeting.
shell() {
  mkdir -p "$scratch/home-$1" &&
    start "$1" "$2" "HOME='$scratch/home-$1' '$3' '$4'" &&
    await "$1" "Type help for the commands."
}

# Types the text $2 (as text, never as key names) and Enter into session $1.
# tmux reads a ';' that ends an argument as the end of its command, so
# a text that ends with one has it escaped.
enter() {
  case $2 in *';') e_text="${2%;}\\;" ;; *) e_text=$2 ;; esac
  tm send-keys -t "$1" -l "$e_text" && tm send-keys -t "$1" Enter
}

# Runs the command $3... up to 300 times, 0.1 s apart (so for 30 s at
# least), until it succeeds; if it never does, says that session $1 never
# came to $2, with its screen, scrolled-off lines included.
retry() {
  r_s=$1 r_what=$2 r_i=0
  shift 2
  while [ $r_i -lt 300 ]; do
    "$@" && return 0
    sleep 0.1
    r_i=$((r_i + 1))
  done
  echo "session $r_s never came to $r_what; the screen:"
  tm capture-pane -p -S - -t "$r_s"
  return 1
}

# Whether the screen of session $1 (its visible part) shows the text $2.
on_screen() {
  tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"
}

# The number of lines of session $1, its scrolled-off lines included,
# that hold the text $2; with $3 = start, that begin with it.
shown() {
  if [ "${3:-}" = start ]; then
    tm capture-pane -p -S - -t "$1" 2>/dev/null | P=$2 awk 'index($0, ENVIRON["P"]) == 1' | wc -l
  else
    tm capture-pane -p -S - -t "$1" 2>/dev/null | grep -cF -- "$2"
  fi
}

# Whether at least (with $5 = exactly: exactly) $4 lines of session $1
# hold the text $2 (with $3 = start: begin with it).
counted() {
  c_n=$(shown "$1" "$2" "$3")
  if [ "${5:-}" = exactly ]; then [ "$c_n" -eq "$4" ]; else [ "$c_n" -ge "$4" ]; fi
}

# Waits up to 30 s until the screen of session $1 shows the text $2.
await() {
  retry "$1" "show \"$2\"" on_screen "$1" "$2"
}

# Waits up to 30 s until session $1, its scrolled-off lines included,
# shows the text $2 on at least $3 lines; with $4 = start, on lines that
# begin with it.
seen() {
  retry "$1" "show \"$2\" on $3 lines${4:+ (at their start)}" counted "$1" "$2" "${4:-}" "$3"
}

# Waits up to 30 s until session $1, scrolled-off lines included, has
# exactly $3 lines that begin with $2.
lines() {
  retry "$1" "have exactly $3 lines that begin with \"$2\"" counted "$1" "$2" start "$3" exactly
}

# Types the line $2 into session $1, then waits for the text $3: on the
# screen, or with a count $4 (and start as $5), as `seen` waits for it.
say() {
  enter "$1" "$2" || return 1
  if [ $# -gt 3 ]; then seen "$1" "$3" "$4" "${5:-}"; else await "$1" "$3"; fi
}

# Runs the function $1 for each build, as `$1 lnx $lnx IPL` and then
# `$1 pc $pc IPL` with the IPL file of that build in $ipldir; fails when
# either run fails.
both() {
  b_fail=0
  "$1" lnx "$lnx" "$ipldir/morvikx.ipl" || b_fail=1
  "$1" pc "$pc" "$ipldir/morvik.ipl" || b_fail=1
  return $b_fail
}
