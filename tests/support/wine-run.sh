#!/usr/bin/env bash
# Runs a Windows program of ours under 64-bit Wine: CTest's emulator for the Windows build. The
# prefix is made once (under a lock, since CTest runs tests side by side) and kept; KVN_WINEPREFIX
# names another one. No X display: most of these programs have no windows. A test with windows
# sets KVN_WINE_XVFB to Xvfb's arguments and a KVN_WINEPREFIX of its own: it then runs on an X
# server of its own, and the prefix's Wine server is ended afterwards (a Wine server stays on the
# display it started with, and the next run has another).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${KVN_WINE_XVFB:-}" ] && [ -z "${KVN_WINE_ON_XVFB:-}" ]; then
  [ -n "${KVN_WINEPREFIX:-}" ] || { echo "wine-run: KVN_WINE_XVFB needs a KVN_WINEPREFIX of its own" >&2; exit 2; }
  export KVN_WINE_ON_XVFB=1
  exec "$here/with-xvfb.sh" "$KVN_WINE_XVFB" "$0" "$@"
fi
prefix=${KVN_WINEPREFIX:-${TMPDIR:-/tmp}/kvn-wine-tests-$(id -u)}
loader=$(command -v wine64 || true)
[ -n "$loader" ] || loader=/usr/lib/wine/wine64
if [ ! -x "$loader" ]; then
  echo "wine-run: no 64-bit Wine loader (Debian package wine64)" >&2
  exit 127
fi
wineserver=$(dirname "$loader")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
display=${DISPLAY:-}
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$prefix/.kvn-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.kvn-ready" ]; then
      "$loader" wineboot -i >/dev/null 2>&1 || true
      "$wineserver" -w || true
      [ -d "$prefix/drive_c" ] && touch "$prefix/.kvn-ready"
    fi
  ) 9>"$prefix.lock"
fi
if [ -z "${KVN_WINE_ON_XVFB:-}" ]; then
  exec "$loader" "$@"
fi
# One run at a time in this prefix, on this display; its server goes with it.
exec 9>"$prefix.lock"
flock 9
status=0
DISPLAY=$display "$loader" "$@" || status=$?
"$wineserver" -k 2>/dev/null || true # this prefix's server only
exit "$status"
