# Sourced by the shell tests that drive the terminal front end in tmux. Each run of the program
# has a tmux server of its own (tmux -L SOCKET) holding one session, kc, of 80x25. Needs the
# function fail (tests/lib/checks.sh).
#
# With an explicit server:
#   tmux_on SOCKET ARGS...          tmux on that server
#   start_session SOCKET COMMAND    the session kc of 80x25 running COMMAND, no status line
#   screen_on SOCKET                the text the session's pane shows now
#   wait_on SOCKET TEXT SECONDS [WHO]
#                                   waits up to SECONDS for the pane to show the fixed TEXT; else
#                                   fails ("WHO: timed out waiting for 'TEXT'"), prints the
#                                   pane and returns 1
#   kill_servers SOCKET...          ends those servers and what runs in them
# On the server named by $SOCKET:
#   T ARGS..., screen, wait_for TEXT [SECONDS] (10 s unless given)

tmux_on() {
  local socket=$1
  shift
  tmux -L "$socket" "$@"
}

start_session() {
  tmux -L "$1" -f /dev/null new-session -d -s kc -x 80 -y 25 "$2"
  tmux -L "$1" set-option -t kc -g status off >/dev/null
}

screen_on() { tmux -L "$1" capture-pane -p -t kc 2>/dev/null; }

wait_on() {
  local _
  for _ in $(seq 1 $(($3 * 10))); do
    if screen_on "$1" | grep -qF -- "$2"; then return 0; fi
    sleep 0.1
  done
  fail "${4:+$4: }timed out waiting for '$2'"
  screen_on "$1"
  return 1
}

# (A server already gone is no failure, also under set -e.)
kill_servers() {
  local socket
  for socket in "$@"; do tmux -L "$socket" kill-server >/dev/null 2>&1 || true; done
}

# shellcheck disable=SC2153  # SOCKET is the caller's
T() { tmux_on "$SOCKET" "$@"; }
screen() { screen_on "$SOCKET"; }
wait_for() { wait_on "$SOCKET" "$1" "${2:-10}"; }
