#!/usr/bin/env bash
# The Debian package, built from a copy of the source tree as a release tarball holds it (no
# git checkout; without its tests: the suite that runs this is them) and checked by lintian,
# then installed with apt-get onto a throw-away copy of this machine (an overlay of / in a
# mount namespace of its own), run, and removed: its programs work from where the package puts
# them, and removing it leaves none of its files behind.
#   deb_check.sh SOURCE-FOLDER
# Needs root (mount namespace, apt-get), dpkg-buildpackage and lintian; says so and is skipped
# otherwise.
set -euo pipefail
src=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
for tool in dpkg-buildpackage lintian unshare; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
done

# (In a chroot, / is no mount point and cannot be made private: there the check is skipped.)
unshare -m true 2>/dev/null || skip "no private mount namespace here (a chroot?)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Built as a packager builds it: from the tree's files as a release tarball holds them, with no
# git checkout and no build folders.
mkdir -p "$work/tree"
tar -C "$src" --anchored --exclude='./build*' --exclude=./out --exclude-vcs -cf - . |
  tar -xf - -C "$work/tree"
[ ! -e "$work/tree/.git" ] || fail "the copy of the tree is still a git checkout"
DEB_BUILD_OPTIONS=nocheck "$work/tree/scripts/make-deb.sh" "$work/out" > "$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; fail "make-deb failed"; }
deb=$(ls "$work"/out/korvane-setup_*.deb)

# Everything below runs on the overlay in a mount namespace whose mounts are all private:
# nothing it mounts, installs or removes reaches this machine.
export work deb
unshare -m bash -euo pipefail -c '
  fail() { echo "FAIL: $*" >&2; exit 1; }
  mkdir -p "$work/upper" "$work/lower-work" "$work/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/lower-work" \
    "$work/root" || exit 77
  for fs in proc sys dev; do mount --rbind "/$fs" "$work/root/$fs"; done
  mkdir -p "$work/root/tmp/kvn-deb" && cp "$deb" "$work/root/tmp/kvn-deb/"
  in_copy() { chroot "$work/root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
  in_copy dpkg -s korvane-setup >/dev/null 2>&1 && fail "korvane-setup is already installed here"
  in_copy sh -c "cd /tmp/kvn-deb && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    ./$(basename "$deb")" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
  in_copy dpkg -L korvane-setup > "$work/files.txt"
  version=$(in_copy /usr/bin/setup-probe --version)
  echo "$version"
  [ "$version" = "setup-probe (Korvane Setup) $(head -n 1 "'"$src"'/VERSION")" ] ||
    fail "setup-probe --version says: $version"
  in_copy xvfb-run -a /usr/bin/setup-probe --no-switch > "$work/report.txt" 2>&1 ||
    { cat "$work/report.txt" >&2; fail "setup-probe --no-switch failed"; }
  grep -q "^Korvane Setup device report" "$work/report.txt" || fail "no report"
  grep -q "setup-display-helper" "$work/report.txt" &&
    { cat "$work/report.txt" >&2; fail "the installed setup-probe does not find its helper"; }
  in_copy env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq korvane-setup >/dev/null
  while read -r path; do
    [ -d "$work/root$path" ] && continue
    [ ! -e "$work/root$path" ] || fail "$path is left after apt-get remove"
  done < "$work/files.txt"
  echo "installed, ran and removed: $(grep -c . "$work/files.txt") paths"
'
