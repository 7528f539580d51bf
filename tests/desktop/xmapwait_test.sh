#!/usr/bin/env bash
# xmapwait, the start-up benchmark's waiter, against windows that must not count as the first
# frame and one that must: on an X server of its own (tests/support/with-xvfb.sh, 1024x768).
#   xmapwait_test.sh BIN-DIR
set -euo pipefail
bin=$1
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  xrandr --fb 1024x768 >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() { echo "FAIL (xmapwait): $*" >&2; [ -f wait.err ] && cat wait.err >&2; exit 1; }
name="Korvane xmapwait test"

start_wait() { # [WxH]
  rm -f wait.out # the last one's would read as "ready" until the new one is truncated
  "$bin/xmapwait" "$name" 20 "$@" > wait.out 2> wait.err &
  waiter=$!
  pids+=("$waiter")
  for _ in $(seq 1 100); do [ -s wait.out ] && return 0; sleep 0.05; done
  fail "not ready"
}
still_waiting() { # what it must not have taken for the frame
  sleep 0.3
  kill -0 "$waiter" 2>/dev/null || fail "ended at $1"
  [ "$(cat wait.out)" = ready ] || fail "took $1 for the frame"
}
actor() { # show W H MS: the actor's pid in $actor, its painting time in actor.out
  rm -f actor.out
  "$bin/xwindow_actor" show "$name" "$1" "$2" "$3" > actor.out &
  actor=$!
  pids+=("$actor")
  for _ in $(seq 1 100); do [ -s actor.out ] && return 0; sleep 0.05; done
  fail "the actor did not paint"
}
frame_after() { # NS: the frame it reports is not earlier
  wait "$waiter" || fail "no frame"
  local drawn; drawn=$(tail -n 1 wait.out)
  [ "$drawn" -ge "$1" ] || fail "a frame $(( ($1 - drawn) / 1000000 )) ms before the window was drawn or placed"
}

# Windows gone before it asks about them (BadWindow, BadDrawable) do not end it; a full-screen
# window of the name is no frame; nor is one of the right size while the screen is at another
# size; the frame is taken once the screen is back at the desktop's size.
start_wait
"$bin/xwindow_actor" flash "$name" 434 326
still_waiting "windows already destroyed"
actor 640 480 0
still_waiting "a 640x480 window"
kill "$actor"
xrandr --fb 800x600 >/dev/null 2>&1 || true # Xvfb resizes its screen and reports its output
[ "$(xwininfo -root | awk '/Width:/ {print $2}')" = 800 ] || fail "the screen did not shrink"
actor 434 326 0
still_waiting "a window on a screen of another size"
back=$(date +%s%N)
xrandr --fb 1024x768 >/dev/null 2>&1 || true
frame_after "$back"
kill "$actor"

# A window of the right size is no frame until it is drawn (black until then); another size
# can be asked for.
start_wait
actor 434 326 400
frame_after "$(cat actor.out)"
kill "$actor"
start_wait 300x200
actor 300 200 200
frame_after "$(cat actor.out)"
echo "xmapwait: all cases passed"
