#!/usr/bin/env bash
# `make bench-wine`: start-up of setup.exe under 64-bit Wine to its first drawn frame, against
# two floors: bench-probe-floor.exe, which does the device tests and enumerations the dialog's
# start-up cannot leave out and shows one window (the floor the ratio is taken against), and
# bench-bare-window.exe, a bare window of the same size (for reference). On the X server that
# DISPLAY names, with one Wine prefix whose server is kept running (a cold server adds ~2.5 s to
# every start). The three programs take turns; the first round is a warm-up, not counted. On a
# screen that switches modes, every start must leave the desktop at its mode: the series stops
# with an error otherwise. Each program is set against the floor twice: the ratio of the medians,
# and the median of its rounds' ratios (each start against the floor's in the same round).
#   bench/wine-first-frame.sh WINDOWS-BIN-DIR LINUX-BIN-DIR [RUNS] [SERVER-NAME]
set -euo pipefail
winbin=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) runs=${3:-15} server=${4:-$DISPLAY}
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$loader")/wineserver
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 # as on a player's desktop
unset LC_ALL
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true # this prefix's server only
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "wine-first-frame: $*" >&2; exit 1; }
# A copy of the build folder's prepared prefix (tests/support/wine-prefix.sh): made as a new
# prefix is, without a display.
"$(dirname "$0")/../tests/support/wine-prefix.sh" \
  "${KVN_WINE_PREPARED:-$(dirname "$winbin")/wine/prepared}" "$WINEPREFIX" >/dev/null ||
  die "no Wine prefix"
"$wineserver" -p # kept running for the series; ended with the prefix by cleanup
# shellcheck source=../tests/support/screen-modes.sh
. "$(dirname "$0")/../tests/support/screen-modes.sh" # root_size
cd "$work"

desktop=$(root_size)
"$bin/randr_watch" > modes.log &
pids+=($!)
for _ in $(seq 1 50); do [ -s modes.log ] && break; sleep 0.1; done
[ -s modes.log ] || die "randr_watch did not start"

# Waits until the screen is back at the desktop's mode (a start's tests may have left it
# switched for a moment: the dialog's guard puts it back after the program is ended).
desktop_back() { # after-what
  for _ in $(seq 1 100); do
    [ "$(root_size)" = "$desktop" ] && return 0
    sleep 0.1
  done
  die "the desktop is left at $(root_size), not $desktop, after $1"
}

# What is on the screen under that title, and what the program said, for a start that failed.
described() { # title
  local id
  echo "screen $(root_size); windows named $1:" >&2
  for id in $(xwininfo -root -tree | grep -F "\"$1\"" | awk '{print $1}'); do
    echo "  $id $(xwininfo -id "$id" | awk '/Width:|Height:|Map State:/ {printf "%s ", $0}')" >&2
  done
  tail -n 5 program.out >&2
}

# One start: "MS SWITCHES", ms from the spawn to the first drawn frame and how many times the
# screen went to 640 x 480.
once() { # title program [args]
  local title=$1; shift
  desktop_back "the start before $title"
  local seen; seen=$(wc -l < modes.log)
  rm -f drawn.txt # the last start's would read as "ready" until the new one is truncated
  "$bin/xmapwait" "$title" 60 434x326 > drawn.txt &
  local waiter=$!
  until [ -s drawn.txt ]; do # "ready"
    kill -0 "$waiter" 2>/dev/null || die "xmapwait did not start"
    sleep 0.01
  done
  local start; start=$(date +%s%N)
  "$loader" "$@" > program.out 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait "$waiter" || { described "$title"; die "no frame of $title"; }
  local drawn; drawn=$(tail -n 1 drawn.txt)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset 'pids[-1]'
  desktop_back "$title"
  sleep 0.3 # what the program left running (setup.exe's guard) ends before the next start
  echo "$(( (drawn - start) / 1000000 )) $(tail -n +$((seen + 1)) modes.log | uniq | grep -c '^640x480$' || true)"
}
quantile() { # q: of the numbers on stdin, nearest rank
  sort -n | awk -v q="$1" '{a[NR] = $1} END {i = int(q * (NR - 1) + 0.5) + 1; print a[i]}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

names=(bare floor setup)
declare -A title=([bare]="Korvane bench floor" [floor]="Korvane bench probe floor"
  [setup]="Korvane Setup program")
declare -A program=([bare]=$winbin/bench-bare-window.exe [floor]=$winbin/bench-probe-floor.exe
  [setup]=$winbin/setup.exe)
declare -A label=([bare]="bare Win32 window, 434 x 326 (old floor)"
  [floor]="device tests and enumerations, one window (floor)" [setup]="setup.exe")
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
for n in "${names[@]}"; do # warm-up
  once "${title[$n]}" "${program[$n]}" "${title[$n]}" > /dev/null
  if [ "$n" = floor ]; then found=$(tr -d '\r' < program.out | grep '^display drivers'); fi
done
for n in "${names[@]}"; do : > "$n.ms"; : > "$n.switches"; done
put_back=0 # starts after which the floor found the screen left at a test's mode
for _ in $(seq 1 "$runs"); do
  for n in "${names[@]}"; do
    result=$(once "${title[$n]}" "${program[$n]}" "${title[$n]}")
    read -r ms switched <<< "$result"
    if [ "$n" = floor ] && tr -d '\r' < program.out | grep -q '^desktop mode put back [1-9]'; then
      put_back=$((put_back + 1))
    fi
    echo "$ms" >> "$n.ms"
    echo "$switched" >> "$n.switches"
  done
done
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)
# The floor stands for setup.exe's tests only if it switches the screen as often: as many
# times at most, and in each start at most one switch fewer (under load Wine keeps a driver's
# test mode from its first test to its second, as the README says).
most() { sort -n "$1" | tail -n 1; }
least() { sort -n "$1" | head -n 1; }
{ [ "$(most floor.switches)" = "$(most setup.switches)" ] &&
  [ "$(least floor.switches)" -ge $(($(most floor.switches) - 1)) ] &&
  [ "$(least setup.switches)" -ge $(($(most setup.switches) - 1)) ]; } ||
  die "the floor switched the screen $(sort -un floor.switches | paste -sd /) times a start, setup.exe $(sort -un setup.switches | paste -sd /)"

f=$(median < floor.ms)
echo "$server, desktop $desktop; load average before $load_before, after $load_after"
echo "The floor found: $found; it put the desktop's mode back itself after $put_back of $runs starts."
echo
# Each start against the floor's start in the same round: the programs take turns, so a change
# of the machine's speed during the series (other work, the CPU's clock) moves both alike.
for n in "${names[@]}"; do
  paste -d ' ' "$n.ms" floor.ms | awk '{printf "%.3f\n", $1 / $2}' > "$n.by-round"
done
echo "| program | ms to the first frame (median of $runs) | middle half (ms) | x floor | x floor, round by round: median (middle half) | switches to 640 x 480 per start |"
echo "|---|---|---|---|---|---|"
for n in "${names[@]}"; do
  m=$(median < "$n.ms")
  printf '| %s | %s | %s-%s | %s | %.2f (%.2f-%.2f) | %s |\n' "${label[$n]}" "$m" \
    "$(quantile 0.25 < "$n.ms")" "$(quantile 0.75 < "$n.ms")" \
    "$(awk -v m="$m" -v f="$f" 'BEGIN {printf "%.2f", m / f}')" "$(median < "$n.by-round")" \
    "$(quantile 0.25 < "$n.by-round")" "$(quantile 0.75 < "$n.by-round")" \
    "$(sort -un "$n.switches" | paste -sd /)"
done
