#!/usr/bin/env bash
# The Windows download: korvane-setup-VERSION-windows[SUFFIX].zip, to be unpacked straight into
# the game's folder, so it holds no folder: setup.exe and setup-probe.exe of the 32-bit build
# (they run wherever the game runs), the 64-bit build's as setup64.exe and setup-probe64.exe
# (for a Wine without 32-bit support), each stripped of its symbols, and the players' README
# (German and English) and the licence with Windows line ends, named so that they leave the
# game's own README and licence alone. The build folders' programs keep their symbols: the
# copies are stripped. Fixed times and order: the same programs give the same zip.
#   scripts/make-windows-zip.sh WIN32-BIN-DIR WIN64-BIN-DIR OUT-DIR [SUFFIX]
# A bin folder given as "-" leaves that half out (the 64-bit build's own test of the download).
set -euo pipefail
cd "$(dirname "$0")/.."
win32=$1 win64=$2 out=$(mkdir -p "$3" && cd "$3" && pwd) suffix=${4:-}
# shellcheck source=tree.sh
. scripts/tree.sh
version=$(head -n 1 VERSION)
name=korvane-setup-$version-windows$suffix
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# strip stamps the programs with the time it runs at, or with SOURCE_DATE_EPOCH.
SOURCE_DATE_EPOCH=$(tree_time)
export SOURCE_DATE_EPOCH
stripped() { # STRIP FROM TO
  "$1" --strip-all -o "$stage/$3" "$2"
}
if [ "$win32" != - ]; then
  stripped i686-w64-mingw32-strip "$win32/setup.exe" setup.exe
  stripped i686-w64-mingw32-strip "$win32/setup-probe.exe" setup-probe.exe
fi
if [ "$win64" != - ]; then
  stripped x86_64-w64-mingw32-strip "$win64/setup.exe" setup64.exe
  stripped x86_64-w64-mingw32-strip "$win64/setup-probe.exe" setup-probe64.exe
fi
sed "s/@VERSION@/$version/; s/\r*\$/\r/" dist/windows/README.txt > "$stage/setup-README.txt"
sed 's/\r*$/\r/' LICENSE > "$stage/setup-LICENSE.txt"
find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
chmod 644 "$stage"/*.txt
chmod 755 "$stage"/*.exe
rm -f "$out/$name.zip"
(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort | zip -q -X -D "$out/$name.zip" -@)
echo "$out/$name.zip"
