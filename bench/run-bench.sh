#!/usr/bin/env bash
# `make bench`: builds the benchmark programs in release mode in their own build folder and
# runs the whole series on one virtual X server (640x480x24: the dialog fits, and the real
# probe gets its 640 x 480 mode).
#   bench/run-bench.sh [BUILD_DIR]    (extra options for run_bench.py in BENCH_ARGS)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

# Configured every time: a folder set up without the benchmarks gets them, and stays release.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench-programs

# shellcheck disable=SC2086
exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
  python3 bench/run_bench.py "$build/bin" ${BENCH_ARGS:-}
