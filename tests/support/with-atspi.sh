#!/usr/bin/env bash
# Runs a command with the stack a screen reader reads programs through: a session bus of its
# own (dbus-run-session), the AT-SPI bus started on it, and Qt told to talk AT-SPI. The bus
# launcher and the registry it brought up are ended by their process ids when the command
# ends; the session bus ends with dbus-run-session.
#   with-atspi.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${KVN_ATSPI_SESSION:-}" ]; then
  export KVN_ATSPI_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "with-atspi: $launcher missing (scripts/install-deps.sh installs at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately &
pid=$!
# The registry daemon is started on the AT-SPI bus when the first client asks for it; it ends
# by itself once that bus is gone, but is waited for so that it does not outlive the display.
registry_pid() {
  local address
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus     org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') || return 0
  [ -n "$address" ] || return 0
  dbus-send --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus     org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry 2>/dev/null |
    awk '{print $NF}' || true
}
cleanup() {
  local registry
  registry=$(registry_pid)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -n "$registry" ]; then
    for _ in $(seq 1 30); do kill -0 "$registry" 2>/dev/null || break; sleep 0.1; done
    kill "$registry" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Asking for the bus's address before the launcher owns its name would start a second one
# through D-Bus activation, so only ask whether the name has an owner.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 100); do
  owned && break
  kill -0 "$pid" 2>/dev/null || { echo "with-atspi: the AT-SPI bus launcher ended" >&2; exit 1; }
  sleep 0.1
done
owned || { echo "with-atspi: the AT-SPI bus did not come up" >&2; exit 1; }

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
"$@" || status=$?
exit "$status"
