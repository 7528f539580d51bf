#!/usr/bin/env bash
# Shows a dialog program on a virtual X display, saves a screenshot of its window to PNG, then
# presses "&Abbrechen" (Alt+A) so that it ends without writing anything.
#   xvfb-dialog.sh OUTPUT.png PROGRAM [ARGS...]
# Run it under xvfb-run (or any X server named by DISPLAY).
set -euo pipefail
out=$1; shift
"$@" &
pid=$!
id=""
for _ in $(seq 1 100); do
  id=$(xdotool search --onlyvisible --name '^Korvane Setup program$' 2>/dev/null | head -n 1 || true)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the dialog ended before it was shown" >&2; exit 1; }
  sleep 0.1
done
[ -n "$id" ] || { echo "the dialog did not appear" >&2; kill "$pid"; exit 1; }
sleep 0.5 # let the first frame be painted
import -window "$id" "$out"
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key --clearmodifiers alt+a
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
wait "$pid" 2>/dev/null || true
