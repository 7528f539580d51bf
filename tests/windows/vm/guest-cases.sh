#!/usr/bin/env bash
# Job of a check run, inside the guest: the 32-bit programs under 32-bit Wine on a bare Xvfb.
# Each case leaves its output in /job/out (CASE.status, CASE.report, CASE.files, CASE.kvn.ini,
# CASE.lists, CASE.window, CASE.err, CASE.seconds); the host judges them.
set -u
out=/job/out
export WINEPREFIX=/opt/kvn/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LANG=C.UTF-8
unset LC_ALL
wine=/usr/lib/wine/wine
title="Korvane Setup program"

# On the guest's own disk: programs run from the 9p share crash at start.
bin=/opt/kvn/bin
mkdir -p "$bin"
cp /job/bin/*.exe "$bin/"

Xvfb :1 -nolisten tcp -noreset -screen 0 1024x768x24 2>/tmp/xvfb.log &
export DISPLAY=:1
for _ in $(seq 1 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat /tmp/xvfb.log; exit 1; }
# One Wine server for all cases, kept running between them: each start saves seconds here.
/usr/lib/wine/wineserver -p
echo "wine $($wine --version), kernel $(uname -r), $(nproc) CPUs; up $(cut -d' ' -f1 /proc/uptime) s when the cases start"

# The dialog in a folder of its own, empty unless the job brings the case's folder (/job/CASE),
# started there as PROGRAM (the build's setup.exe unless given): waits for its window and for the
# end of its start-up (the last list has its selection, and two readings of the lists agree),
# presses KEY, waits for the end.
dialog() { # CASE KEY [PROGRAM]
  local case=$1 key=$2 dir=/tmp/$1 program=${3:-$bin/setup.exe} t0=$SECONDS pid id="" status
  if [ -d "/job/$case" ]; then cp -r "/job/$case" "$dir"; else mkdir "$dir"; fi
  cd "$dir" || return
  "$wine" "$program" >/dev/null 2>"$out/$case.err" &
  pid=$!
  for _ in $(seq 1 1500); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1)
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "${id:-none}" > "$out/$case.window"
  echo "$case: window ${id:-none} after $((SECONDS - t0)) s"
  if [ -n "$id" ]; then
    : > /tmp/lists.before
    for _ in $(seq 1 100); do
      "$wine" "$bin/listdump.exe" "$title" 2>>"$out/$case.err" | tr -d '\r' > "$out/$case.lists"
      grep -qx 'list 5 selected 0' "$out/$case.lists" && cmp -s "$out/$case.lists" /tmp/lists.before && break
      cp "$out/$case.lists" /tmp/lists.before
      sleep 1
    done
    echo "$case: start-up over after $((SECONDS - t0)) s"
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    xdotool key --clearmodifiers --delay 150 "$key"
  fi
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    status="still running: killed"
  else
    status=0
    wait "$pid" || status=$?
  fi
  echo "$status" > "$out/$case.status"
  ls -A > "$out/$case.files"
  [ -f kvn.ini ] && cp kvn.ini "$out/$case.kvn.ini"
  echo $((SECONDS - t0)) > "$out/$case.seconds"
  echo "$case: ended ($status) after $((SECONDS - t0)) s"
  cd /
}

t0=$SECONDS
mkdir /tmp/report && cd /tmp/report || exit 1
status=0
"$wine" "$bin/setup-probe.exe" --no-switch >"$out/report.report" 2>"$out/report.err" || status=$?
echo "$status" > "$out/report.status"
ls -A > "$out/report.files"
echo $((SECONDS - t0)) > "$out/report.seconds"
echo "report: ended ($status) after $((SECONDS - t0)) s"
cd /

# The console tool's --write, not at a terminal: the dialog's preselected choices saved as
# "&Fertig" saves them; then a sound quality asked for while "Kein sound" is the only sound
# device: refused with status 3, nothing written.
mkdir /tmp/write && cd /tmp/write || exit 1
status=0
"$wine" "$bin/setup-probe.exe" --write </dev/null >"$out/write.out" 2>"$out/write.err" || status=$?
echo "$status" > "$out/write.status"
[ -f kvn.ini ] && cp kvn.ini "$out/write.kvn.ini"
mkdir /tmp/refused && cd /tmp/refused || exit 1
status=0
"$wine" "$bin/setup-probe.exe" --write --rate 22050 </dev/null >"$out/refused.out" 2>"$out/refused.err" ||
  status=$?
echo "$status" > "$out/refused.status"
ls -A > "$out/refused.files"
echo "write: ended after $((SECONDS - t0)) s"
cd /

dialog cancel alt+a
dialog finish alt+f
# The download unpacked into a game folder, setup.exe started there as a player does.
dialog zip alt+f setup.exe

/usr/lib/wine/wineserver -k
/usr/lib/wine/wineserver -w
kill "$(jobs -p)" 2>/dev/null
exit 0
