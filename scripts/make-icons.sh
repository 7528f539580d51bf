#!/usr/bin/env bash
# Makes the icon theme's pictures (hicolor, PNG) from the application icon assets/mainicon.ico:
# 16 pixels scaled down, 32 as it is, larger sizes scaled up pixel for pixel. Run by
# make-assets.sh; the results are checked in under dist/icons/.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p dist/icons
for size in 16 32 48 64 128 256; do
  if [ "$size" -lt 32 ]; then filter=(-filter Box); else filter=(-filter Point); fi
  convert "assets/mainicon.ico[0]" "${filter[@]}" -resize "${size}x${size}" -strip \
    -define png:color-type=6 "dist/icons/korvane-setup-$size.png"
done
