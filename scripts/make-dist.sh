#!/usr/bin/env bash
# `make dist`: the release's downloads in one folder, OUT: the source tarball
# korvane-setup-VERSION.tar.gz, the Debian package for this machine's release (made by
# make-deb.sh in DEB-BUILD), the Windows zip already made in ZIP-BUILD (make windows-zip), and
# SHA256SUMS over the three. Prints the folder at the end.
#   scripts/make-dist.sh OUT DEB-BUILD ZIP-BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1" "$2"
out=$(cd "$1" && pwd) deb_build=$(cd "$2" && pwd) zip_build=$(cd "$3" && pwd)
version=$(head -n 1 VERSION)
tarball=korvane-setup-$version.tar.gz
deb=korvane-setup_${version}_$(dpkg --print-architecture).deb
zip=korvane-setup-$version-windows.zip

rm -f "$out/$tarball" "$out"/korvane-setup_*.deb "$out/$zip" "$out/SHA256SUMS"
scripts/make-tarball.sh "$out" >/dev/null
scripts/make-deb.sh "$deb_build"
cp "$deb_build/$deb" "$zip_build/$zip" "$out/"
(cd "$out" && sha256sum "$tarball" "$deb" "$zip" > SHA256SUMS)
echo "make-dist: $tarball, $deb, $zip and SHA256SUMS in:"
echo "$out"
