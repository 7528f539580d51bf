#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and stops the server afterwards, however
# the command ends.
#   with-xvfb.sh "XVFB-ARGS" COMMAND [ARGS...]
# XVFB-ARGS are Xvfb's own, e.g. "-screen 0 640x480x16" or "-screen 0 640x480x24 -extension GLX".
set -euo pipefail
server_args=$1; shift

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: the server picks a free display number itself, so parallel tests do not collide.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$work/display" 2>"$work/xvfb.log" &
pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb $server_args did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/display" ] || { echo "with-xvfb: Xvfb did not report its display" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
