#!/usr/bin/env bash
# Runs a command on a desktop of its own made of real components, and ends each of them by PID
# afterwards, however the command ends:
#   --xorg    Xorg with the dummy video driver: a 1024 x 768 desktop whose RandR modes include
#             640 x 480, so that a display test really switches the mode (needs root)
#   --wm      openbox on that X server
#   --pulse   PulseAudio with two null sinks: "Studio Monitors" and "Lautsprecher Küche [B2]"
#   --weston  weston's headless compositor with Xwayland: WAYLAND_DISPLAY and DISPLAY
#   desktop-bed.sh [--xorg] [--wm] [--pulse] [--weston] COMMAND [ARGS...]
# The command sees DISPLAY, XDG_RUNTIME_DIR, PULSE_SERVER, WAYLAND_DISPLAY as set up, and
# KVN_BED the folder of the servers' logs. A bed that cannot be set up here exits 77 (skipped).
set -euo pipefail

xorg=0 wm=0 pulse=0 weston=0
while [ $# -gt 0 ]; do
  case $1 in
    --xorg) xorg=1 ;;
    --wm) wm=1 ;;
    --pulse) pulse=1 ;;
    --weston) weston=1 ;;
    *) break ;;
  esac
  shift
done

bed=$(mktemp -d)
chmod 755 "$bed"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$bed"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

skip() { echo "SKIPPED: desktop-bed: $*" >&2; exit 77; }
die() { echo "desktop-bed: $*" >&2; for f in "$bed"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }; done; exit 1; }

export KVN_BED=$bed
export XDG_RUNTIME_DIR=$bed/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME=$bed/home
mkdir -p "$HOME"
unset WAYLAND_DISPLAY PULSE_SERVER XAUTHORITY

# Waits until the file has content or the process is gone.
await_file() { # file pid what
  for _ in $(seq 1 150); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || die "$3 did not start"
    sleep 0.1
  done
  die "$3 did not get ready"
}

if [ $xorg = 1 ]; then
  [ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver is started as root only"
  xorg_bin=/usr/lib/xorg/Xorg
  [ -x $xorg_bin ] || skip "no Xorg server (scripts/install-deps.sh installs it)"
  cat > "$bed/xorg.conf" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-100.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768" "800x600" "640x480"
        Virtual 1024 768
    EndSubSection
EndSection
EOF
  $xorg_bin -displayfd 3 -config "$bed/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$bed/xorg.log" 3>"$bed/display" >"$bed/xorg.out.log" 2>&1 &
  pids+=($!)
  await_file "$bed/display" $! Xorg
  export DISPLAY=":$(head -n 1 "$bed/display")"
  xrandr | grep -q ' connected.* 1024x768+0+0' || die "Xorg's desktop is not 1024 x 768"
  xrandr | grep -q '^ *640x480 ' || die "Xorg offers no 640 x 480"
fi

if [ $wm = 1 ]; then
  [ -n "${DISPLAY:-}" ] || die "--wm needs --xorg"
  openbox --sm-disable >"$bed/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "${pids[-1]}" 2>/dev/null || die "openbox did not start"
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || die "openbox did not get ready"
fi

if [ $pulse = 1 ]; then
  sock=$bed/pulse.sock
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix socket=$sock auth-anonymous=1" \
    -L "module-null-sink sink_name=kvn_studio sink_properties='device.description=\"Studio Monitors\"'" \
    -L "module-null-sink sink_name=kvn_kitchen sink_properties='device.description=\"Lautsprecher Küche [B2]\"'" \
    >"$bed/pulse.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER=unix:$sock
  for _ in $(seq 1 100); do
    [ -S "$sock" ] && pactl list short sinks 2>/dev/null | grep -q kvn_kitchen && break
    kill -0 "${pids[-1]}" 2>/dev/null || die "PulseAudio did not start"
    sleep 0.1
  done
  pactl list short sinks 2>/dev/null | grep -q kvn_kitchen || die "PulseAudio did not get ready"
fi

if [ $weston = 1 ]; then
  [ -z "${DISPLAY:-}" ] || die "--weston brings its own X server (Xwayland)"
  socket=kvn-weston-$$
  weston --backend=headless-backend.so --xwayland --socket=$socket --idle-time=0 \
    --log="$bed/weston.log" >"$bed/weston.out.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 150); do
    grep -q 'xserver listening on display' "$bed/weston.log" 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || die "weston did not start"
    sleep 0.1
  done
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$bed/weston.log" | head -n 1)
  [ -n "$display" ] || die "weston started no Xwayland"
  export WAYLAND_DISPLAY=$socket DISPLAY=$display
fi

status=0
"$@" || status=$?
exit "$status"
