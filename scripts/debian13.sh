#!/usr/bin/env bash
# Runs a command of the project on Debian 13 (trixie): in a Debian 13 root file system that this
# script makes once (a minimal one, from the same archive as this machine's apt) and reuses. The
# project's files (what git tracks, and new files it does not ignore) are copied into it for each
# run, its build folders stay there between runs, and the project's own install script installs
# what the command needs, as it does on a new machine. As root.
#   debian13.sh [COMMAND...]      default: make test
# KVN_DEBIAN13_ROOT: where the tree lives (default /var/cache/korvane-setup/debian13).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
root=${KVN_DEBIAN13_ROOT:-/var/cache/korvane-setup/debian13}
[ "$(id -u)" = 0 ] || { echo "debian13: the Debian 13 tree is made and entered as root" >&2; exit 1; }

sources=/etc/apt/sources.list.d/debian.sources
mirror=$(awk '/^URIs:/{print $2; exit}' "$sources" 2>/dev/null || true)
security=$(awk '/^URIs:/{u=$2} END{print u}' "$sources" 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
[ -n "$security" ] || security=http://deb.debian.org/debian-security

unmount_all() {
  local m
  for m in dev/shm dev/pts dev sys proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m" 2>/dev/null || true
  done
}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9 # one run in the tree at a time
unmount_all
if [ ! -f "$root/.korvane-tree" ]; then
  command -v mmdebstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      --no-install-recommends mmdebstrap >/dev/null
  }
  if grep -qs " $root/" /proc/mounts; then
    echo "debian13: mounts remain under $root; not deleting it" >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
  echo "debian13: making the Debian 13 tree in $root"
  list=$(mktemp)
  cat > "$list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb $security trixie-security main
EOF
  mmdebstrap --variant=minbase --include=make,ca-certificates,git,sudo,util-linux \
    trixie "$root" "$list"
  rm -f "$list"
  touch "$root/.korvane-tree"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The project as it stands here, without this machine's build folders. A file is copied only
# where it differs, and then with the time of the copy, so that the build folders kept in the
# tree rebuild what changed and nothing else.
incoming=$root/root/.incoming
rm -rf "$incoming"
mkdir -p "$incoming" "$root/root/project"
(cd "$src" && git ls-files -z -c -o --exclude-standard | tar --null -T - -cf -) |
  (cd "$incoming" && tar -xf -)
(cd "$incoming" && find . -type f -o -type l) | sort > "$root/.korvane-files.new"
while IFS= read -r f; do
  if ! cmp -s "$incoming/$f" "$root/root/project/$f"; then
    mkdir -p "$root/root/project/$(dirname "$f")"
    rm -f "$root/root/project/$f"
    cp -P "$incoming/$f" "$root/root/project/$f"
    [ -L "$incoming/$f" ] || chmod "$(stat -c %a "$incoming/$f")" "$root/root/project/$f"
  fi
done < "$root/.korvane-files.new"
# Files removed here are removed there too (the build folders are git's ignored ones and stay).
if [ -f "$root/.korvane-files" ]; then
  comm -23 "$root/.korvane-files" "$root/.korvane-files.new" | while IFS= read -r gone; do
    rm -f -- "$root/root/project/$gone"
  done
fi
mv "$root/.korvane-files.new" "$root/.korvane-files"
rm -rf "$incoming"

trap unmount_all EXIT
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
cmd=${*:-make test}
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" WERROR="${WERROR:-OFF}" \
  JOBS="${JOBS:-$(nproc)}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -lc "cd /root/project && $cmd"
