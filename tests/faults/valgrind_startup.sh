#!/usr/bin/env bash
# valgrind memcheck on the start-up of setup-simulated: the dialog comes up on a virtual X
# display with a saved kvn.ini, Alt+A ends it, and any memcheck error fails the run.
#   valgrind_startup.sh SETUP-SIMULATED FIXTURE
set -euo pipefail
simulated=$(realpath "$1") fixture=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KVN_VALGRIND_INNER:-}" ]; then
  export KVN_VALGRIND_INNER=1
  exec "$here/../support/with-xvfb.sh" "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_RUNTIME_DIR="$work/.run"; mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL (valgrind): $*" >&2; exit 1; }

printf 'Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\nSound driver = SB Audigy Audio [DC00]\r\nSampling rate = 22050\r\nAnimation quality = High' > kvn.ini

# Leaks count as errors when definite. A child forked without exec (libdbus's autolaunch)
# stays silent: it is not the start-up.
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --track-origins=yes --num-callers=40 --child-silent-after-fork=yes \
  --suppressions="$here/valgrind.supp" --gen-suppressions=all --log-file="$work/memcheck.log" \
  "$simulated" --devices "$fixture" & pid=$!

id=""
for _ in $(seq 1 600); do # memcheck starts Qt slowly
  id=$(xdotool search --onlyvisible --name '^Korvane Setup program$' 2>/dev/null | tail -n 1 || true)
  [ -n "$id" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
[ -n "$id" ] || { cat memcheck.log >&2; fail "no dialog"; }
sleep 1
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers alt+a

status=0
wait $pid || status=$?
grep -E "ERROR SUMMARY|definitely lost|suppressed:" memcheck.log || true
if [ "$status" != 0 ]; then
  cat memcheck.log >&2
  fail "exit status $status (99: memcheck found errors)"
fi
cmp -s kvn.ini <(printf 'Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\nSound driver = SB Audigy Audio [DC00]\r\nSampling rate = 22050\r\nAnimation quality = High') ||
  fail "kvn.ini changed"
echo "ok (valgrind: no memcheck errors in the start-up)"
