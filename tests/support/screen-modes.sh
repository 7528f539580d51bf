# Sourced by the end-to-end scripts on the desktop test bed: records the X screen's size from
# RandR's events. Needs $bin (with randr_watch), $desktop, the array pids and a function fail.
#   watch_modes [SIZE]
#                 starts the record in modes.log; fails unless the screen is SIZE ($desktop
#                 unless given: a panning desktop's screen is larger than its mode)
#   switches [R]  how many times the screen went to 640 x 480 (in the record R: modes.log)
#   screen_now    the screen's size now, as recorded so far
#   root_size     the screen's size now, as the X server gives it (no record's lag)
#   mark N        puts the line "mark N" into the record (see randr_watch)
#   record_to N   prints the record up to "mark N", once that is there; fails after 5 s
watch_modes() {
  "$bin/randr_watch" > modes.log &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s modes.log ] && break; sleep 0.1; done
  [ "$(head -n 1 modes.log)" = "${1:-$desktop}" ] || fail "the desktop is not ${1:-$desktop} at the start"
}
switches() { grep -v '^mark ' "${1:-modes.log}" | uniq | grep -c '^640x480$' || true; }
screen_now() { grep -v '^mark ' modes.log | tail -n 1; }
root_size() { xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'; }
mark() { xprop -root -f _KORVANE_TEST_MARK 32c -set _KORVANE_TEST_MARK "$1"; }
record_to() {
  for _ in $(seq 1 100); do
    grep -qx "mark $1" modes.log && { sed "/^mark $1\$/q" modes.log; return 0; }
    sleep 0.05
  done
  return 1
}
