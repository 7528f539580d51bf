#!/usr/bin/env bash
# Builds the guest of the 32-bit Windows check: a Debian 12 amd64 root file system with 64- and
# 32-bit Wine, Xvfb and xdotool from the given apt sources (never installed on this machine), on
# an ext4 disk image, with the kernel and initrd beside it; then boots it once to make the 32-bit
# Wine prefix on it. The finished image appears at IMAGE-DIR only when all of that succeeded.
#   image.sh IMAGE-DIR APT-SOURCES-FILE...
set -euo pipefail
out=$1; shift
[ $# -gt 0 ] || { echo "image.sh: no apt sources given" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=boot.sh
. "$here/boot.sh"

mkdir -p "$(dirname "$out")"
guest_workdir "$(dirname "$out")" # on the cache's file system: the image is moved into place
work=$guest_work

packages=linux-image-amd64,kmod,wine,wine64,wine32:i386,libwine:i386,fonts-wine,xvfb,xdotool,x11-utils
t0=$SECONDS
echo "image: root file system from Debian packages ($packages)"
mmdebstrap --variant=minbase --architectures=amd64,i386 --include="$packages" \
  --aptopt='APT::Install-Recommends "false"' --aptopt='Acquire::Retries "3"' \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/locale.alias' \
  --customize-hook="install -m 755 '$here/guest-init.sh' \"\$1/sbin/kvn-init\"" \
  --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb "$1"/var/lib/apt/lists/*_Packages' \
  bookworm "$work/rootfs" "$@"
mkdir "$work/image"
cp "$work"/rootfs/boot/vmlinuz-* "$work/image/vmlinuz"
cp "$work"/rootfs/boot/initrd.img-* "$work/image/initrd.img"
t1=$SECONDS

echo "image: ext4 disk image"
mke2fs -q -t ext4 -L kvn-guest -d "$work/rootfs" "$work/image/disk.img" 6G
rm -rf "$work/rootfs"
t2=$SECONDS

echo "image: first boot, making the 32-bit Wine prefix"
mkdir "$work/share"
cp "$here/guest-prefix.sh" "$work/share/job.sh"
boot_guest "$work/image" "$work/share" "${KVN_VM_PREFIX_TIMEOUT:-2400}" "$work/console.log" \
  -drive "file=$work/image/disk.img,format=raw,if=virtio" || {
  tail -n 30 "$work/console.log" >&2
  echo "image: the first boot failed" >&2
  exit 1
}
cat "$work/share/out/job.log" 2>/dev/null || true
[ "$(cat "$work/share/out/job.status" 2>/dev/null)" = 0 ] || {
  tail -n 30 "$work/console.log" >&2
  echo "image: no Wine prefix was made" >&2
  exit 1
}
t3=$SECONDS

{
  echo "root file system: $((t1 - t0)) s"
  echo "disk image: $((t2 - t1)) s"
  echo "first boot and prefix: $((t3 - t2)) s"
  echo "disk used: $(du -sh "$work/image" | cut -f1) (disk.img $(du -h "$work/image/disk.img" | cut -f1) of 6G)"
  grep -h '^wine ' "$work/share/out/job.log" || true
} > "$work/image/build.txt"
rm -rf "$out"
mv "$work/image" "$out"
cat "$out/build.txt"
