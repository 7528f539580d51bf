#!/usr/bin/env bash
# `make bench-desktop`: the dialog's start-up to its first drawn frame on the desktop test bed
# that really switches modes (Xorg's dummy driver, openbox, PulseAudio; needs root), against its
# floor, with 1, 2 and 4 monitors (bench/desktop_first_frame.py). Two series: the whole bed and
# the programs on 2 cores (taskset -c 0,1), then on every core. Builds the programs in release
# mode in the benchmark build folder first. Exits 77 (skipped) where the bed cannot be set up.
#   bench/desktop-bench.sh [BUILD_DIR] [ROUNDS]   (extra options for desktop_first_frame.py in
#                                                  BENCH_DESKTOP_ARGS; BENCH_DESKTOP_SERIES="2 all")
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench} rounds=${2:-15}
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: bench-desktop: the desktop test bed's Xorg is started as root only" >&2
  exit 77
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench-desktop-programs

for series in ${BENCH_DESKTOP_SERIES:-2 all}; do
  case $series in
    all) pin=() title="every core (nproc $(nproc))" ;;
    [1-9]*) pin=(taskset -c "0-$((series - 1))") title="$series cores (taskset -c 0-$((series - 1)): X server, window manager, sound server and programs)" ;;
    *) echo "bench-desktop: a series is a number of cores or \"all\", not $series" >&2; exit 2 ;;
  esac
  status=0
  # shellcheck disable=SC2086
  "${pin[@]}" tests/support/desktop-bed.sh --xorg --wm --pulse \
    python3 bench/desktop_first_frame.py "$build/bin" --rounds "$rounds" \
    --title "Start-up on the mode-switching desktop, $title" ${BENCH_DESKTOP_ARGS:-} || status=$?
  [ $status = 0 ] || exit $status
done
