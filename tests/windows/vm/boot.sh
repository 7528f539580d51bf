# shellcheck shell=bash
# Sourced by the 32-bit Windows check: boots the guest (an emulated x86-64 machine, no KVM) on its
# disk image, with a job shared over 9p, and waits for it to power off.
#   boot_guest IMAGE-DIR SHARE-DIR TIMEOUT-SECONDS CONSOLE-LOG [QEMU-OPTIONS...]
# Fails when the guest is still running after TIMEOUT-SECONDS; it is then killed by its PID.
# guest_pid holds QEMU's PID while it runs, for the clean-up of guest_workdir.
#   guest_workdir [PARENT]
# Makes the caller's work folder, guest_work (under PARENT, or the system's temporary folder), and
# removes it at exit; a guest still running then is killed by its PID.
guest_pid=""
guest_work=""
guest_cleanup() {
  [ -z "$guest_pid" ] || kill -9 "$guest_pid" 2>/dev/null || true
  [ -z "$guest_work" ] || rm -rf "$guest_work"
}
guest_workdir() {
  guest_work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/kvn-vm.XXXXXX")
  trap guest_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# The CPU: QEMU 7.2's "max" CPU crashes 32-bit Wine in the guest kernel (SMAP with a 32-bit
# iret); without SMAP it runs.
boot_guest() {
  local image=$1 share=$2 timeout=$3 console=$4
  shift 4
  qemu-system-x86_64 -nodefaults -no-user-config -machine q35,accel=tcg -cpu max,-smap \
    -smp "${KVN_VM_CPUS:-2}" -m "${KVN_VM_MEMORY:-3G}" -display none -no-reboot -nic none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 init=/sbin/kvn-init" \
    -virtfs "local,path=$share,mount_tag=job,security_model=none,id=job" \
    -serial "file:$console" "$@" &
  guest_pid=$!
  local deadline=$((SECONDS + timeout)) status=0
  while kill -0 "$guest_pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the guest did not power off within $timeout s: killed" >&2
      kill -9 "$guest_pid" 2>/dev/null || true
      wait "$guest_pid" 2>/dev/null || true
      guest_pid=""
      return 1
    fi
    sleep 1
  done
  wait "$guest_pid" || status=$?
  guest_pid=""
  return "$status"
}
