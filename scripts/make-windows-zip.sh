#!/usr/bin/env bash
# The Windows download: korvane-setup-VERSION-windows[SUFFIX].zip with setup.exe and
# setup-probe.exe from a Windows build, the players' README (German and English) and the
# licence, both with Windows line ends, and the SHA-256 sums of the four.
#   scripts/make-windows-zip.sh WINDOWS-BIN-DIR OUT-DIR [SUFFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$1 out=$(mkdir -p "$2" && cd "$2" && pwd) suffix=${3:-}
version=$(head -n 1 VERSION)
name=korvane-setup-$version-windows$suffix
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$bin/setup.exe" "$bin/setup-probe.exe" "$stage/$name/"
sed "s/@VERSION@/$version/" dist/windows/README.txt | sed 's/$/\r/' > "$stage/$name/README.txt"
sed 's/$/\r/' LICENSE > "$stage/$name/LICENSE.txt"
(cd "$stage/$name" && sha256sum setup.exe setup-probe.exe README.txt LICENSE.txt > SHA256SUMS.txt)
# Fixed times and order: the same build gives the same zip.
find "$stage/$name" -exec touch -d "@$(git log -1 --format=%ct 2>/dev/null || echo 0)" {} +
rm -f "$out/$name.zip"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort | zip -q -X -D "$out/$name.zip" -@)
echo "$out/$name.zip"
