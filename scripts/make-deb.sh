#!/usr/bin/env bash
# `make deb`: the Debian package from the committed and working-tree files, or from every file
# of an unpacked release tarball (not the build folders), built in a copy under OUT with
# dpkg-buildpackage through debhelper's CMake support, then checked with lintian.
# DEB_BUILD_OPTIONS=nocheck skips the tests in the build.
#   scripts/make-deb.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)

version=$(head -n 1 VERSION)
packaged=$(dpkg-parsechangelog -S Version)
if [ "$packaged" != "$version" ]; then
  echo "make-deb: debian/changelog is at $packaged, VERSION at $version: add a changelog entry" >&2
  exit 1
fi

rm -rf "$out/src" && mkdir -p "$out/src/korvane-setup"
# shellcheck source=tree.sh
. scripts/tree.sh
tree_files | tar -cf - --null -T - | tar -xf - -C "$out/src/korvane-setup"
rm -f "$out"/korvane-setup*_"$version"_*.{deb,changes,buildinfo}
(cd "$out/src/korvane-setup" && dpkg-buildpackage -us -uc -b)
mv "$out"/src/korvane-setup*_"$version"_* "$out"/
lintian --fail-on error,warning "$out/korvane-setup_${version}_$(dpkg --print-architecture).changes"
echo "make-deb: $out/korvane-setup_${version}_$(dpkg --print-architecture).deb"
