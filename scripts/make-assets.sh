#!/usr/bin/env bash
# Draws the banner (417 x 145, 24-bit uncompressed bitmap, bottom-up, 2834 pixels per metre)
# and the 32 x 32, 16-colour application icon, and from that the icon theme's pictures. Run by
# hand when the artwork changes; the results are checked in under assets/ and dist/icons/.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

convert -size 417x145 gradient:'#0b1f3a'-'#02060c' \
  \( -size 417x145 radial-gradient:'#3a6ea5'-none -alpha set -channel A -evaluate multiply 0.55 +channel \) \
  -compose over -composite \
  -fill '#c9d6e8' -font "$font" -pointsize 64 -gravity center -annotate +0-12 'KORVANE' \
  -fill '#7f95b3' -pointsize 15 -annotate +0+40 'S E T U P' \
  -stroke '#3a6ea5' -strokewidth 1 -draw 'line 60,118 357,118' \
  -depth 8 -type TrueColor "$tmp/banner.ppm"

python3 - "$tmp/banner.ppm" assets/banner.bmp <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
# binary PPM: P6\n W H\n 255\n then RGB triples
parts = data.split(b'\n', 3)
w, h = map(int, parts[1].split())
rgb = parts[3]
assert (w, h) == (417, 145) and len(rgb) == w * h * 3
stride = (w * 3 + 3) // 4 * 4
pixels = bytearray()
for y in range(h - 1, -1, -1):
    row = rgb[y * w * 3:(y + 1) * w * 3]
    bgr = bytearray(len(row))
    bgr[0::3], bgr[1::3], bgr[2::3] = row[2::3], row[1::3], row[0::3]
    pixels += bgr + b'\0' * (stride - len(row))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2834, 2834, 0, 0)
head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
open(sys.argv[2], 'wb').write(head + info + pixels)
PY

convert -size 32x32 xc:'#0b1f3a' -fill '#3a6ea5' -draw 'polygon 16,3 29,28 3,28' \
  -fill '#c9d6e8' -font "$font" -pointsize 16 -gravity center -annotate +0+4 'K' \
  -colors 16 -type Palette "$tmp/icon.bmp"
convert "$tmp/icon.bmp" -colors 16 assets/mainicon.ico
scripts/make-icons.sh
