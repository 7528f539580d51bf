# Sourced by the end-to-end scripts: waits for a visible X window, and for a program to end.
#   window TITLE [SECONDS]  prints the id of the visible window with exactly this title, waiting
#                           at most SECONDS (10 unless given); fails when none comes.
#   ended_within PID SECONDS
#                           waits at most SECONDS for the process to end; fails if it still runs.
#   forget PID              takes a process that has ended and been waited for out of the
#                           caller's array `pids` (the ones its clean-up kills): its number may be
#                           another process's by then (the numbers wrap within minutes in a soak).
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

forget() {
  local p kept=()
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
