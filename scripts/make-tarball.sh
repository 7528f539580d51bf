#!/usr/bin/env bash
# The release tarball: OUT/korvane-setup-VERSION.tar.gz with the tree's files (scripts/tree.sh)
# under korvane-setup-VERSION/, in a fixed order, with fixed times and owners, so that the same
# tree gives the same tarball. Prints its path.
#   scripts/make-tarball.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)
# shellcheck source=tree.sh
. scripts/tree.sh
name=korvane-setup-$(head -n 1 VERSION)
tarball=$out/$name.tar.gz
rm -f "$tarball"
tree_files | LC_ALL=C sort -z |
  tar --null --no-recursion --transform "s|^|$name/|S" --format=gnu --owner=0 --group=0 \
    --numeric-owner --mode=u+w,go-w,a+rX --mtime="@$(tree_time)" -T - -cf - |
  gzip -9 -n > "$tarball"
echo "$tarball"
