# Sourced by the terminal tests once `scratch` names their empty scratch
# directory: a private tmux server there (stopped at exit), `tm` to talk
# to it, and `await` to wait for a text on a session's screen.
sock=$scratch/tmux.sock
[ ${#sock} -lt 100 ] || sock=$(mktemp -u /tmp/morvik-tmux.XXXXXX)
export TERM=xterm
tm() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -f "$sock"' EXIT

# Waits up to 30 s until the screen of session $1 shows the text $2.
await() {
  i=0
  while [ $i -lt 300 ]; do
    tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "session $1 never showed \"$2\"; the screen:"
  tm capture-pane -p -t "$1"
  return 1
}
