#!/usr/bin/env bash
# setup.exe under 64-bit Wine, read from another process as a screen reader on Windows reads it
# (MSAA, msaaread.exe), on an X server of its own (run by with-xvfb.sh) and in a Wine prefix of
# its own. Without a mode switch (Xvfb) and without sound drivers no device is listed, which is
# the AT-SPI test's "no-devices" dialog: the same names, descriptions, roles, values and
# shortcuts are expected (tests/e2e/accessibility/no-devices.txt, less what MSAA does not give:
# the dialog line, the label relation and the states). Also the dialog at 120 and 144 pixels per
# inch (the prefix's LogPixels).
#   msaa_e2e.sh CASE WINDOWS-BIN-DIR EXPECTED-TREE     CASE: names, dpi120, dpi144
set -euo pipefail
case=$1 winbin=$(realpath "$2") expected=$(realpath "$3")

support=$(cd "$(dirname "$0")/../support" && pwd)
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$loader" ] || { echo "SKIPPED: no 64-bit Wine loader"; exit 77; }
wineserver=$(dirname "$loader")/wineserver

work=$(mktemp -d)
# No sound driver: DirectSound lists nothing, the sound list holds only "Kein sound".
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winepulse.drv,winealsa.drv,wineoss.drv=d"
export LANG=C.UTF-8
unset LC_ALL
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true # this prefix's server only
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# shellcheck source=../support/xwindow.sh
. "$support/xwindow.sh"
fail() {
  echo "FAIL (msaa $case): $*" >&2
  local f
  for f in read.txt setup.err; do
    [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# The prefix: a copy of the build folder's prepared one (tests/support/wine-prefix.sh), made
# without a display, so that its server starts afresh on this one. A dpi case sets the resolution
# Windows reports (LogPixels) in it first, without a display too.
dpi=${case#dpi}
[ "$dpi" != "$case" ] || dpi=""
"$support/wine-prefix.sh" "${KVN_WINE_PREPARED:-$(dirname "$winbin")/wine/prepared}" "$WINEPREFIX" \
  >prefix.log 2>&1 || fail "no Wine prefix: $(tail -n 5 prefix.log)"
if [ -n "$dpi" ]; then
  (unset DISPLAY; "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f) \
    >>prefix.log 2>&1 || fail "LogPixels not set: $(tail -n 5 prefix.log)"
  "$wineserver" -w
fi

title="Korvane Setup program"
"$loader" "$winbin/setup.exe" >setup.out 2>setup.err & pid=$!
id=$(window "$title" 90) || fail "no dialog"
for _ in $(seq 1 60); do
  "$loader" "$winbin/listdump.exe" "$title" 2>>setup.err | tr -d '\r' > lists.txt || fail "listdump failed"
  grep -qx 'list 5 selected 0' lists.txt && break
  sleep 0.5
done
grep -qx 'list 5 selected 0' lists.txt || fail "the start-up did not finish"

case $case in
names)
  [ -z "${KVN_SHOT:-}" ] || import -window "$id" "$KVN_SHOT" # to look at it
  "$loader" "$winbin/msaaread.exe" "$title" 2>>setup.err | tr -d '\r' > read.txt || fail "msaaread failed"
  # The AT-SPI tree's lines, as MSAA gives them: help is the description, the value is the
  # selected entry (- for none), the text's language and the states are not read.
  sed -n 's/^  \(combo box\|push button\) /\1 /p' "$expected" |
    sed -E 's/ labelled-by "[^"]*"//; s/ \[[^]]*\]$//; s/ language "[^"]*"//' |
    sed -E 's/ value ""/ selected -/; s/ value ("[^"]*")/ selected \1/' |
    sed -E 's/^(combo box "[^"]*") description ("[^"]*")/\1 description \2 help \2/' > expected.txt
  diff -u expected.txt read.txt >&2 || fail "the screen reader reads another dialog"
  ;;
dpi120 | dpi144)
  # The font by the resolution, positions and sizes by the text height t over 13 (at 144 dpi
  # Wine's font is 19 pixels high: 634 x 476), the corner where it was, and the banner at its
  # natural size, not stretched.
  place=$("$loader" "$winbin/msaaread.exe" --place "$title" 2>>setup.err | tr -d '\r')
  read -r corner w h < <(sed -E 's/^corner ([0-9,]+) client ([0-9]+)x([0-9]+)$/\1 \2 \3/' <<<"$place")
  [ "$corner" = 198,121 ] || fail "at $dpi dpi the dialog is at $place"
  t=$(awk -v w="$w" -v h="$h" -v f=$(( (11 * dpi + 48) / 96 )) 'BEGIN {
    for (t = f; t <= 3 * f; t++)
      if (w == int(434 * t / 13 + 0.5) && h == int(326 * t / 13 + 0.5)) { print t; exit }
    print 0 }')
  [ "$t" != 0 ] || fail "at $dpi dpi the client area is ${w}x$h: not 434 x 326 by a text height"
  [ "$dpi" != 144 ] || [ "${w}x$h" = 634x476 ] || fail "at 144 dpi the client area is ${w}x$h"
  size=$(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$size" = "${w}x$h" ] || fail "the dialog's X window is $size"
  import -window "$id" shot.png
  [ -z "${KVN_SHOT:-}" ] || cp shot.png "$KVN_SHOT"
  # The banner starts at 8 scaled and ends 417 pixels later; the rest of its scaled place is the
  # dialog's face, as left of it.
  pixel() { convert shot.png -format "%[pixel:p{$1,$2}]" info:; }
  left=$(( (8 * t + 6) / 13 )) right=$(( (425 * t + 6) / 13 ))
  face=$(pixel $(( left / 2 )) 60)
  [ "$(pixel $(( left + 410 )) 60)" != "$face" ] || fail "the banner is narrower than 417 pixels"
  for x in $(( left + 420 )) $(( (left + 420 + right) / 2 )) $(( right - 4 )); do
    [ "$(pixel "$x" 60)" = "$face" ] || fail "the banner is stretched: picture at x=$x"
  done
  echo "$dpi dpi: client ${w}x$h, text height $t, corner $corner"
  ;;
*)
  echo "msaa_e2e.sh: unknown case $case" >&2
  exit 2
  ;;
esac
kill "$pid" 2>/dev/null || true
echo "PASS (msaa $case)"
