#!/usr/bin/env bash
# The Debian package, built from a copy of the source tree as a release tarball holds it (no
# git checkout; without its tests: the suite that runs this is them), or the one given, checked
# by lintian; then installed with apt-get, without recommended packages, into a minimal Debian
# tree of this machine's release (minbase, from the archive apt is configured with): what it
# needs there, only its Depends bring. Its programs run there on an X server outside the tree,
# whose socket alone is put into it, so that no tool of the test brings a library the package
# needs: the device report gets as far as the OpenGL renderer, the dialog opens in its face.
# Removing the package leaves none of its files behind.
#   deb_check.sh SOURCE-FOLDER [DEB]    (DEB: or the package KVN_DEB names; a folder: its one package)
# The pristine tree is made once and kept in KVN_MINBASE_CACHE (default /var/cache/korvane-setup)
# as minbase-RELEASE, with the package lists and the downloaded packages beside it; each run
# installs into an overlay of it that it throws away. Needs root (mounts, chroot, apt-get),
# mmdebstrap, Xvfb, lintian, and dpkg-buildpackage unless a package is given; says so and is
# skipped otherwise.
set -euo pipefail
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)

if [ "${KVN_DEB_CHECK_STAGE:-}" = installed ]; then
  # ---- In a mount namespace of its own where one can be had: the overlay of the pristine tree,
  # the package installed in it, run, and removed. Every mount is undone on the way out.
  root=$work/root
  mounts=()
  unmount_all() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  }
  trap unmount_all EXIT
  mounted() { mounts+=("$1"); }
  mkdir -p "$work/upper" "$work/overlay-work" "$root"
  mount -t overlay overlay -o "lowerdir=$tree,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
  mounted "$root"
  mount -t proc proc "$root/proc" && mounted "$root/proc"
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted "$root/dev"
  for shared in lists archives; do
    target=$root/var/lib/apt/lists
    [ $shared = archives ] && target=$root/var/cache/apt/archives
    mkdir -p "$target" && mount --bind "$tree.apt/$shared" "$target" && mounted "$target"
  done
  # The X server's socket, and nothing else of it.
  socket=/tmp/.X11-unix/X${DISPLAY#:}
  [ -S "$socket" ] || fail "no socket $socket for DISPLAY $DISPLAY"
  mkdir -p "$root/tmp/.X11-unix" && touch "$root$socket"
  mount --bind "$socket" "$root$socket" && mounted "$root$socket"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$root/tmp/kvn-deb" "$root/tmp/game" "$root/tmp/runtime" && chmod 700 "$root/tmp/runtime"
  cp "$deb" "$root/tmp/kvn-deb/"

  in_tree() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DISPLAY="$DISPLAY" \
      XDG_RUNTIME_DIR=/tmp/runtime DEBIAN_FRONTEND=noninteractive "$@"
  }
  in_tree dpkg -s korvane-setup >/dev/null 2>&1 && fail "korvane-setup is in the pristine tree"
  in_tree dpkg -s libgl1 >/dev/null 2>&1 && fail "the pristine tree has libgl1: it cannot tell"
  in_tree apt-get -qq -o Acquire::Retries=3 update > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get update in the minimal tree failed"; }
  in_tree apt-get install -y -qq --no-install-recommends "/tmp/kvn-deb/$(basename "$deb")" \
    >> "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
  in_tree dpkg -L korvane-setup > "$work/files.txt"
  echo "installed with $(grep -c '^Unpacking ' "$work/apt.log" || true) packages unpacked"

  version=$(in_tree korvane-setup-probe --version)
  [ "$version" = "korvane-setup-probe (Korvane Setup) $(head -n 1 "$src/VERSION")" ] ||
    fail "korvane-setup-probe --version says: $version"
  in_tree dpkg -s fonts-liberation > /dev/null 2>&1 || fail "fonts-liberation is not installed"
  in_tree fc-list : family | grep -qx 'Liberation Sans' ||
    fail "no Liberation Sans among the fonts: $(in_tree fc-list : family | sort -u | tr '\n' ' ')"

  # The report: the display is tested as far as the OpenGL renderer (Mesa's software one), on an
  # X server of 640 x 480, the mode the display test asks for.
  in_tree env SDL_AUDIODRIVER=dummy korvane-setup-probe --json > "$work/report.json" 2> "$work/report.err" ||
    { cat "$work/report.err" >&2; fail "korvane-setup-probe --json ended with $?"; }
  python3 - "$work/report.json" <<'PY' || fail "the installed korvane-setup-probe: $(cat "$work/report.json")"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["opengl"]["read"], report["opengl"]
assert report["display_enumeration"]["result"] == "DD_OK", report["display_enumeration"]
probes = report["display_drivers"][0]["probes"]
assert [p["failed_step"] for p in probes] == ["CreateDevice", "CreateDevice"], probes
assert all(p["renderer"] is not None for p in probes), probes
print("report: OpenGL", report["opengl"]["renderer"])
PY

  # The dialog opens on that X server from the game's folder, and ends when told to.
  in_tree sh -c 'cd /tmp/game && exec korvane-setup' > "$work/dialog.out" 2> "$work/dialog.err" &
  dialog=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Korvane Setup program$' | head -n 1) ||
    { kill "$dialog" 2>/dev/null; cat "$work/dialog.err" >&2; fail "the dialog did not open"; }
  kill -0 "$dialog" || fail "the dialog ended by itself"
  kill "$dialog" && wait "$dialog" || true
  echo "dialog: window $window"

  in_tree apt-get remove -y -qq korvane-setup > /dev/null
  while read -r path; do
    [ -d "$root$path" ] && continue
    [ ! -e "$root$path" ] || fail "$path is left after apt-get remove"
  done < "$work/files.txt"
  echo "installed, ran and removed: $(grep -c . "$work/files.txt") paths"
  exit 0
fi

src=$(cd "$1" && pwd)
deb=${2:-${KVN_DEB:-}}
[ "$(id -u)" = 0 ] || skip "installing a package into a Debian tree needs root"
tools=(lintian mmdebstrap Xvfb xdotool chroot)
[ -n "$deb" ] || tools+=(dpkg-buildpackage)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps.sh installs it)"
done
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || skip "no release code name in /etc/os-release"

work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
if [ -n "$deb" ]; then
  # A folder: the one package in it (the release's downloads).
  if [ -d "$deb" ]; then
    set -- "$deb"/korvane-setup_*.deb
    [ $# = 1 ] && [ -f "$1" ] || fail "not one package in $deb: $*"
    deb=$1
  fi
  deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
  [ -f "$deb" ] || fail "no package $deb"
  lintian --fail-on error,warning "$deb" || fail "lintian"
else
  # Built as a packager builds it: from the tree's files as a release tarball holds them, with
  # no git checkout and no build folders.
  mkdir -p "$work/tree"
  tar -C "$src" --anchored --exclude='./build*' --exclude=./out --exclude-vcs -cf - . |
    tar -xf - -C "$work/tree"
  [ ! -e "$work/tree/.git" ] || fail "the copy of the tree is still a git checkout"
  DEB_BUILD_OPTIONS=nocheck "$work/tree/scripts/make-deb.sh" "$work/out" > "$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "make-deb failed"; }
  deb=$(ls "$work"/out/korvane-setup_*.deb)
fi

# The pristine minimal tree, made once (one run at a time uses it and its package cache).
cache=${KVN_MINBASE_CACHE:-/var/cache/korvane-setup}
tree=$cache/minbase-$release
mkdir -p "$cache"
exec 9>"$tree.lock"
flock 9
if [ ! -f "$tree/.korvane-minbase" ]; then
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || skip "apt has no sources configured"
  grep -qs " $tree" /proc/mounts && fail "mounts remain under $tree"
  echo "making the minimal $release tree in $tree"
  rm -rf --one-file-system "$tree" "$tree.new"
  mmdebstrap --variant=minbase "$release" "$tree.new" "${sources[@]}" > "$work/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$work/mmdebstrap.log" >&2; rm -rf --one-file-system "$tree.new"; fail "mmdebstrap failed"; }
  touch "$tree.new/.korvane-minbase"
  mv "$tree.new" "$tree"
fi
mkdir -p "$tree.apt/lists/partial" "$tree.apt/archives/partial"

# Mounts in a namespace of their own, made private, so that nothing reaches this machine's
# view; in a chroot (no mount point at /, which cannot be made private) one that keeps the
# propagation, and the mounts are undone all the same.
export KVN_DEB_CHECK_STAGE=installed work tree deb src
namespace=(unshare -m)
"${namespace[@]}" true 2>/dev/null || namespace=(unshare -m --propagation unchanged)
"${namespace[@]}" true 2>/dev/null || namespace=()
"$here/../support/with-xvfb.sh" "-screen 0 640x480x24" "${namespace[@]}" "$0"
