#!/usr/bin/env bash
# `make bench-wine`: start-up of setup.exe under 64-bit Wine to its first drawn frame, beside a
# bare Win32 window of the same size (bench-bare-window.exe), in one run on one virtual X
# server with one Wine prefix whose server is kept running (a cold server adds ~2.5 s to every
# start). Xvfb has no mode switch, so setup.exe's display tests fail at once there: the figure
# is the dialog's own start-up, not the tests'.
#   bench/wine-first-frame.sh WINDOWS-BIN-DIR LINUX-BIN-DIR [RUNS]
set -euo pipefail
winbin=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) runs=${3:-15}
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$loader")/wineserver
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { "$wineserver" -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
(unset DISPLAY; "$loader" wineboot -i >/dev/null 2>&1 || true; "$wineserver" -w)
"$wineserver" -p # kept running for the series; ended with the prefix by cleanup
cd "$work"

# One start: ms from the spawn to the first drawn frame.
once() { # title program [args]
  local title=$1; shift
  "$bin/xmapwait" "$title" 30 > drawn.txt &
  local waiter=$!
  until [ -s drawn.txt ]; do # "ready"
    kill -0 "$waiter" 2>/dev/null || { echo "xmapwait did not start" >&2; exit 1; }
    sleep 0.01
  done
  local start; start=$(date +%s%N)
  "$loader" "$@" >/dev/null 2>&1 &
  local pid=$!
  wait "$waiter" || { echo "no frame of $title" >&2; exit 1; }
  local drawn; drawn=$(tail -n 1 drawn.txt)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo $(( (drawn - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

once "Korvane bench floor" "$winbin/bench-bare-window.exe" >/dev/null # warm-up
once "Korvane Setup program" "$winbin/setup.exe" >/dev/null
: > floor.ms; : > setup.ms
for _ in $(seq 1 "$runs"); do
  once "Korvane bench floor" "$winbin/bench-bare-window.exe" >> floor.ms
  once "Korvane Setup program" "$winbin/setup.exe" >> setup.ms
done
f=$(median < floor.ms) s=$(median < setup.ms)
echo "| program | ms to the first frame (median of $runs) | x floor |"
echo "|---|---|---|"
echo "| bare Win32 window, 434 x 326 (floor) | $f | 1.00 |"
echo "| setup.exe (no display to test) | $s | $(awk -v s="$s" -v f="$f" 'BEGIN {printf "%.2f", s / f}') |"
