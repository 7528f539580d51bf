# Sourced by the end-to-end scripts on the desktop test bed: records the X screen's size from
# RandR's events. Needs $bin (with randr_watch), $desktop, the array pids and a function fail.
#   watch_modes [SIZE]
#                 starts the record in modes.log; fails unless the screen is SIZE ($desktop
#                 unless given: a panning desktop's screen is larger than its mode)
#   switches      how many times the screen went to 640 x 480
#   screen_now    the screen's size now
watch_modes() {
  "$bin/randr_watch" > modes.log &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s modes.log ] && break; sleep 0.1; done
  [ "$(head -n 1 modes.log)" = "${1:-$desktop}" ] || fail "the desktop is not ${1:-$desktop} at the start"
}
switches() { uniq modes.log | grep -c '^640x480$' || true; }
screen_now() { tail -n 1 modes.log; }
