# Sourced by the end-to-end scripts: waits for a visible X window, and for a program to end.
#   window TITLE [SECONDS]  prints the id of the visible window with exactly this title, waiting
#                           at most SECONDS (10 unless given); fails when none comes.
#   ended_within PID SECONDS
#                           waits at most SECONDS for the process to end; fails if it still runs.
window() {
  local id="" tries=$(( ${2:-10} * 10 ))
  for _ in $(seq 1 "$tries"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

ended_within() {
  local tries=$(( $2 * 10 ))
  for _ in $(seq 1 "$tries"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}
