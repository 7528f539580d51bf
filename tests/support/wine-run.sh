#!/usr/bin/env bash
# Runs a Windows console program of ours under 64-bit Wine: CTest's emulator for the Windows
# build. The prefix is made once (under a lock, since CTest runs tests side by side) and kept;
# KVN_WINEPREFIX names another one. No X display: these programs have no windows.
set -euo pipefail
prefix=${KVN_WINEPREFIX:-${TMPDIR:-/tmp}/kvn-wine-tests-$(id -u)}
loader=$(command -v wine64 || true)
[ -n "$loader" ] || loader=/usr/lib/wine/wine64
if [ ! -x "$loader" ]; then
  echo "wine-run: no 64-bit Wine loader (Debian package wine64)" >&2
  exit 127
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/.kvn-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.kvn-ready" ]; then
      "$loader" wineboot -i >/dev/null 2>&1 || true
      "$(dirname "$loader")/wineserver" -w || true
      [ -d "$prefix/drive_c" ] && touch "$prefix/.kvn-ready"
    fi
  ) 9>"$prefix.lock"
fi
exec "$loader" "$@"
