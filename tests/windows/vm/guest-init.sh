#!/bin/sh
# The guest's first process (init=): mounts what Wine and X need, runs the job that the host
# shares over 9p (tag "job": job.sh and its files; output into its out/ folder and onto the serial
# console), then powers the machine off. No service manager: the job is the only thing running.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
# The initramfs hands over /proc, /sys and /dev already mounted; without one they are not.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mountpoint -q /run || mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname kvn-guest
modprobe 9pnet_virtio && modprobe 9p
mkdir -p /job
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 job /job && [ -f /job/job.sh ]; then
  mkdir -p /job/out
  echo "kvn-guest: job started $(date -u +%T)" > /dev/console
  bash /job/job.sh > /job/out/job.log 2>&1
  echo $? > /job/out/job.status
  echo "kvn-guest: job ended $(date -u +%T) with status $(cat /job/out/job.status)" > /dev/console
  umount /job
else
  echo "kvn-guest: no job share" > /dev/console
fi
sync
mount -o remount,ro / 2>/dev/null
echo o > /proc/sysrq-trigger
sleep 60
