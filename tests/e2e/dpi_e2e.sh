#!/usr/bin/env bash
# The dialog on a screen of another resolution (QT_FONT_DPI), as a process on its own virtual X
# display: the font grows with the resolution, positions and sizes with the height of that
# font's text over 13 pixels, the outer corner stays at 198,121, and the banner keeps its
# natural 417 x 145 pixels.
#   dpi_e2e.sh DPI SETUP-SIMULATED FIXTURES
set -euo pipefail
dpi=$1 simulated=$2 fixtures=$3

if [ -z "${KVN_E2E_INNER:-}" ]; then
  export KVN_E2E_INNER=1
  exec "$(dirname "$0")/../support/with-xvfb.sh" "-screen 0 1024x768x24" "$0" "$@"
fi

support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export XDG_RUNTIME_DIR="$work/.run"; mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL (dpi $dpi): $*" >&2; exit 1; }
# shellcheck source=../support/xwindow.sh
. "$support/xwindow.sh"

QT_FONT_DPI=$dpi "$simulated" --devices "$fixtures/two-drivers-three-sound.json" & pid=$!
id=$(window "Korvane Setup program" 30) || fail "no dialog"
sleep 0.5 # drawn
geometry=$(xwininfo -id "$id")
read -r x y w h < <(awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}' <<<"$geometry")
[ "$x,$y" = 198,121 ] || fail "the corner moved to $x,$y"
# One text height t (at least the font's pixel size) gives both sides: 434 x 326 scaled by t/13,
# rounded. At 96 dpi t is 13.
font=$(( (11 * dpi + 48) / 96 ))
t=$(awk -v w="$w" -v h="$h" -v f="$font" -v dpi="$dpi" 'BEGIN {
  if (dpi == 96) { print (w == 434 && h == 326) ? 13 : 0; exit }
  for (t = f; t <= 3 * f; t++)
    if (w == int(434 * t / 13 + 0.5) && h == int(326 * t / 13 + 0.5)) { print t; exit }
  print 0 }')
[ "$t" != 0 ] || fail "the client area is ${w}x$h: not 434 x 326 scaled by a text height over 13"
echo "dpi $dpi: font $font px, text height $t, client ${w}x$h at $x,$y"
# The banner: from 8 scaled, 417 pixels of picture, then the dialog's face up to its frame.
import -window "$id" shot.png
pixel() { convert shot.png -format "%[pixel:p{$1,$2}]" info:; }
left=$(( (8 * t + 6) / 13 )) right=$(( (425 * t + 6) / 13 ))
face=$(pixel 3 40)
[ "$(pixel $(( left + 410 )) 40)" != "$face" ] || fail "the banner is narrower than 417 pixels"
for px in $(( left + 420 )) $(( right - 4 )); do
  [ "$px" -ge $(( left + 420 )) ] || continue
  [ "$(pixel "$px" 40)" = "$face" ] || fail "the banner is stretched: picture at x=$px"
done
echo "PASS (dpi $dpi)"
