#!/usr/bin/env bash
# One end-to-end case of the dialog on the real backend, on a desktop of real components
# (tests/support/desktop-bed.sh): Xorg that really switches modes, openbox, PulseAudio, or a
# Wayland session. The screen's mode switches are recorded from RandR's events.
#   desktop_e2e.sh CASE BIN-DIR
# BIN-DIR holds korvane-setup, korvane-setup-probe, setup-software-gl, setup-probe-testing and
# setup-probe-software-gl (the console face beside setup-software-gl)
# (they take the software renderer for hardware, and their display helper can be told to fail),
# randr_watch, xclick, xclose and xwindow_actor. KVN_SETUP names the dialog program
# (BIN-DIR/korvane-setup unless set).
set -euo pipefail
case=$1 bin=$2

support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
pids=()
own=""
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
  [ -z "$own" ] || rm -rf "$own"
}
trap cleanup EXIT
cd "$work"
ulimit -c 0 # the crash cases leave no core file

fail() {
  echo "FAIL ($case): $*" >&2
  [ -f modes.log ] && { echo "screen sizes seen: $(tr '\n' ' ' < modes.log)" >&2; }
  [ -f setup.err ] && { echo "--- stderr of the program" >&2; tail -n 20 setup.err >&2; }
  exit 1
}

desktop=1024x768
saved=$(printf 'Display driver = DUMMY0\r\nVideo mode = 640x480x32\r\nSound driver = Lautsprecher K\xc3\xbcche [B2]\r\nSampling rate = 22050\r\nAnimation quality = Low ')
# The same saved again by "&Fertig": read, preselected after real probes, written back.
resaved=$(printf 'Display driver = DUMMY0\r\nVideo mode = 640x480x32\r\nSound driver = Lautsprecher K\xc3\xbcche [B2]\r\nSampling rate = 22050\r\nAnimation quality = High')

# shellcheck source=../support/screen-modes.sh
. "$support/screen-modes.sh"

# shellcheck source=../support/xwindow.sh
. "$support/xwindow.sh"

# Waits until the process has ended; sets how: "status N" or "signal NAME".
how=""
ended() {
  local pid=$1 status=0
  ended_within "$pid" 20 || fail "the program is still running"
  wait "$pid" || status=$?
  forget "$pid"
  if [ "$status" -gt 128 ]; then how="signal $(kill -l $((status - 128)))"; else how="status $status"; fi
}

# The record of the layout that the display tests keep on the X server while they switch.
no_record() {
  xprop -root _KORVANE_SETUP_LAYOUT 2>&1 | grep -q 'not found' ||
    fail "a record of the layout is left on the X server: $(xprop -root _KORVANE_SETUP_LAYOUT 2>&1)"
}

# Waits until the desktop is back in its mode and the helper process is gone, and the helper
# has removed its record of the layout.
desktop_back() {
  local helper=$1
  for _ in $(seq 1 100); do
    if [ "$(screen_now)" = $desktop ] && ! kill -0 "$helper" 2>/dev/null; then no_record; return 0; fi
    sleep 0.1
  done
  kill -0 "$helper" 2>/dev/null && fail "the display helper ($helper) is still running"
  fail "the desktop is left at $(screen_now)"
}

# Waits until a probe has the screen at 640 x 480.
at_640x480() {
  for _ in $(seq 1 200); do
    [ "$(screen_now)" = 640x480 ] && return 0
    sleep 0.05
  done
  fail "no probe switched the screen to 640 x 480"
}

# Empty when it has none: the caller fails with the program's stderr, which says why.
helper_of() { { ps -o pid= --ppid "$1" || true; } | tr -d ' ' | head -n 1; }

# The screen layout as RandR tells it: screen size; each output's mode, place, rotation and
# panning; which outputs are on; the primary output.
layout() { xrandr --verbose | grep -E '^Screen|^[A-Z0-9-]+ (dis)?connected|^\s+(Panning|Tracking|Border):'; }
layout_back() {
  for _ in $(seq 1 50); do layout | cmp -s - layout.before && return 0; sleep 0.1; done
  echo "--- before" >&2; cat layout.before >&2; echo "--- after" >&2; layout >&2
  fail "the layout did not come back"
}
helper_gone() {
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  fail "the display helper ($1) is still running"
}
# A second monitor left of the first, which is the primary one and tested first.
two_outputs() {
  xrandr --addmode DUMMY1 800x600
  xrandr --output DUMMY1 --mode 800x600 --pos 0x0 --output DUMMY0 --mode 1024x768 --pos 800x0 --primary
}
# One monitor that pans over a larger screen.
panning_layout() {
  xrandr --fb 1280x960 --output DUMMY0 --mode 1024x768 --panning 1280x960
}
# Waits until a test's full-screen mode is in force on some output.
in_test_mode() {
  for _ in $(seq 1 200); do
    xrandr --current | grep -qE ' connected (primary )?640x480\+' && return 0
    sleep 0.05
  done
  fail "no test switched an output to 640 x 480"
}
# Starts the dialog with the display helper's fault FAULT and waits until its first test has
# an output at 640 x 480; sets pid and helper.
dialog_in_test_mode() {
  KVN_DISPLAY_HELPER_FAULT=$1 "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  in_test_mode
  helper=$(helper_of $pid)
  [ -n "$helper" ] || fail "no display helper"
}

# A folder of this user's beside the programs, where nobody else may write to any folder up to
# the root: the programs take a display helper only from such a place.
own_folder() {
  own=$(mktemp -d "$(cd "$bin/.." && pwd)/desktop-e2e.XXXXXX")
  chmod 755 "$own"
}

# Waits up to 5 s for the window to be the active one, as the player's keys need.
becomes_active() { # window-id what
  for _ in $(seq 1 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0; sleep 0.1; done
  fail "$2 is not the active window"
}

# The folder choice's caption, as a pattern for xdotool.
# ("ä" as any bytes: xdotool matches the title in the locale's encoding, and C has no ä)
asked='Spielordner von Korvane w.*hlen \(kvn\.ini wird dort gespeichert\)'
# Starts the dialog in the home folder with no folder given and waits for the folder choice,
# which must come before the dialog's start-up: no dialog window yet (not even a hidden one),
# no display helper, no switch. Sets pid and chooser.
folder_asked_first() {
  watch_modes
  (cd "$HOME" && exec "$bin/setup-software-gl") 2>setup.err & pid=$!
  pids+=($pid)
  chooser=$(window "$asked" 30) || fail "no folder choice"
  [ -z "$(xdotool search --name '^Korvane Setup program$' 2>/dev/null)" ] ||
    fail "the dialog is made while the folder is asked for"
  [ -z "$(helper_of $pid)" ] || fail "the display helper runs while the folder is asked for"
  mark 1
  record_to 1 > asked.log || fail "the record of the modes lags"
  [ "$(switches asked.log)" = 0 ] || fail "the screen switched before the folder was chosen"
  becomes_active "$chooser" "the folder choice"
}
no_kvn_ini_in() { # folders...
  local left
  left=$(find "$@" -name kvn.ini)
  [ -z "$left" ] || fail "kvn.ini written: $left"
}

expect_file() { # content [file]
  local want=$1 file=${2:-kvn.ini}
  [ -f "$file" ] || fail "no $file written"
  cmp -s "$file" <(printf '%s' "$want") || { od -c "$file" | head -n 12 >&2; fail "$file differs"; }
  return 0
}

setup=${KVN_SETUP:-$bin/korvane-setup}
caption="Korvane Setup program"

# The one-copy mark on a window, as xprop prints its value (empty when there is none).
mark_of() { xprop -id "$1" -notype _KORVANE_SETUP_DIALOG 2>/dev/null | sed -n 's/^_KORVANE_SETUP_DIALOG = "\(.*\)"$/\1/p'; }
map_state() { xwininfo -id "$1" | sed -n 's/^ *Map State: //p'; }
active_window() { xprop -root -notype _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p'; }
# Whether the window is the active one (the ids as numbers: xprop and xdotool write them apart).
is_active() { [ $(( $(active_window) )) = $(( $1 )) ]; }
# The windows with the dialog's caption, shown or not, sorted.
captioned() { xdotool search --name "^$caption\$" 2>/dev/null | sort || true; }
# Waits up to SECONDS for a shown window with the caption whose id is not among IDS; sets
# `found` to its id.
found=""
new_captioned() { # IDS SECONDS
  local id
  for _ in $(seq 1 $(( $2 * 10 ))); do
    for id in $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null || true); do
      case " $1 " in *" $id "*) ;; *) found=$id; return 0 ;; esac
    done
    sleep 0.1
  done
  return 1
}
# Plants a shown top-level window with the dialog's caption, as another X client can; sets
# `planted` to its id.
planted=""
plant() {
  local before
  before=$(captioned | tr '\n' ' ')
  "$bin/xwindow_actor" show "$caption" 300 120 0 > /dev/null & pids+=($!)
  new_captioned "$before" 5 || fail "the planted window did not show"
  planted=$found
}
# Starts a second copy of the dialog program and checks that it ends by itself, with status 0,
# within 6 s (it waits 2 s for a first copy that is ending).
second_copy() {
  local second status=0
  SECONDS=0
  "$setup" 2>second.err & second=$!
  pids+=($second)
  ended_within $second 6 || fail "the second copy still runs after 6 s (a dialog of its own?)"
  wait $second || status=$?
  forget $second
  [ $status = 0 ] || { cat second.err >&2; fail "the second copy ended with status $status"; }
  echo "the second copy ended after about $SECONDS s"
}

case $case in
startup)
  # The saved display, mode and sound device are preselected after real probes; "&Fertig"
  # writes them back byte for byte, the desktop has its mode, and the dialog has the focus.
  printf '%s' "$saved" > kvn.ini
  watch_modes
  "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480; one per display and two for the selected one make 3"
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) while the dialog is open"
  becomes_active "$id" "the dialog"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  expect_file "$resaved"
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) at the end"
  ;;

home-cancel)
  # Started in the home folder (as from the desktop's menu): the game's folder is asked for
  # first; cancelling ends the program with status 0, nothing tested, nothing saved.
  folder_asked_first
  xdotool key --clearmodifiers Escape
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  mark 2
  record_to 2 > ended.log || fail "the record of the modes lags"
  [ "$(switches ended.log)" = 0 ] || fail "the screen switched after the folder choice was cancelled"
  no_kvn_ini_in "$HOME" "$work"
  ;;

home-choose)
  # The folder chosen becomes the working folder: kvn.ini is read from it and saved into it,
  # and only then are the displays tested.
  mkdir game
  printf '%s' "$saved" > game/kvn.ini
  folder_asked_first
  xdotool type --delay 10 "$work/game"
  xdotool key --clearmodifiers Return
  id=$(window "Korvane Setup program" 30) || fail "no dialog after the folder was chosen"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480 after the choice; the start-up makes 3"
  becomes_active "$id" "the dialog after the folder choice"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  expect_file "$resaved" game/kvn.ini
  no_kvn_ini_in "$HOME"
  ;;

folder-argument)
  # The game's folder given, by a name that begins with '-': kvn.ini is read from it and saved
  # into it, none in the working folder.
  mkdir -- -spiel
  printf '%s' "$saved" > -spiel/kvn.ini
  "$bin/setup-software-gl" -- -spiel 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  becomes_active "$id" "the dialog"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  expect_file "$resaved" ./-spiel/kvn.ini
  [ ! -e kvn.ini ] || fail "kvn.ini written into the working folder"
  ;;

abbrechen|close|fertig)
  # Every ordinary ending leaves the desktop in its mode and no helper behind.
  printf '%s' "$saved" > kvn.ini
  watch_modes
  "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  helper=$(helper_of $pid)
  [ -n "$helper" ] || fail "no display helper"
  case $case in
    abbrechen) xdotool key --clearmodifiers alt+a ;;
    fertig) xdotool key --clearmodifiers alt+f ;;
    close) "$bin/xclose" "$id" ;;
  esac
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  desktop_back "$helper"
  ;;

SIG*)
  # The program ends by a signal while a probe has the screen at 640 x 480 (the display
  # helper takes 3 s over the 3D device): the desktop comes back all the same. Ctrl+C, Ctrl+\
  # and a terminal hang-up reach the program's whole process group, as a terminal sends them.
  signal=${case#SIG}
  watch_modes
  # A script's background jobs ignore SIGINT and SIGQUIT; a program started from a terminal
  # does not.
  KVN_DISPLAY_HELPER_FAULT=context:slow:1 env --default-signal=INT,QUIT \
    setsid "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  at_640x480
  helper=$(helper_of $pid)
  [ -n "$helper" ] || fail "no display helper"
  case $signal in
    INT|QUIT|HUP) kill -s "$signal" -- -"$pid" ;;
    *) kill -s "$signal" "$pid" ;;
  esac
  ended $pid
  [ "$how" = "signal $signal" ] || fail "ended with $how, not by SIG$signal"
  desktop_back "$helper"
  ;;

driver-crash|driver-hang)
  # The display driver crashes (or hangs past the bound) while the screen is at 640 x 480:
  # that display is not listed, the desktop comes back, the dialog opens and ends normally.
  printf '%s' "$saved" > kvn.ini
  watch_modes
  if [ $case = driver-crash ]; then fault=context:crash; else fault=context:hang; fi
  KVN_DISPLAY_HELPER_FAULT=$fault KVN_DISPLAY_HELPER_TIMEOUT_MS=2000 \
    "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  [ "$(switches)" -ge 1 ] || fail "no probe switched the screen"
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) while the dialog is open"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  expect_file "$(printf 'Display driver = \r\nVideo mode = \r\nSound driver = Lautsprecher K\xc3\xbcche [B2]\r\nSampling rate = 22050\r\nAnimation quality = High')"
  ;;

report-crash|report-hang)
  # The device report says which step crashed or hung, and that the desktop came back.
  watch_modes
  if [ $case = report-crash ]; then fault=context:crash; want='crashed (SIGSEGV) during CreateDevice'
  else fault=context:hang; want='did not answer within 2 s (hung) during CreateDevice'; fi
  KVN_DISPLAY_HELPER_FAULT=$fault KVN_DISPLAY_HELPER_TIMEOUT_MS=2000 \
    "$bin/setup-probe-testing" > report.txt 2>setup.err || fail "setup-probe ended with $?"
  grep -qF "$want" report.txt || { cat report.txt >&2; fail "the report does not say: $want"; }
  grep -qF "the desktop mode was put back (1024 x 768)" report.txt || { cat report.txt >&2; fail "the report does not say that the mode was put back"; }
  [ "$(screen_now)" = $desktop ] || fail "the desktop is left at $(screen_now)"
  ;;

report)
  # The device report on the real desktop: the header, the modes each display offers, the
  # verdict with what to try, the sound server's devices; --no-switch leaves the screen alone.
  watch_modes
  "$bin/korvane-setup-probe" --no-switch > quiet.txt 2>setup.err || fail "setup-probe --no-switch ended with $?"
  [ "$(switches)" = 0 ] || fail "--no-switch switched the screen"
  "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
  [ "$(switches)" = 2 ] || fail "$(switches) switches for the 16- and 32-bit probes of one display"
  for want in 'Session:   X11; SDL video driver x11, audio driver pulseaudio' \
      'OpenGL:    llvmpipe' 'not hardware-accelerated' \
      'Setup does not list it: the 640x480x16 probe fails (CreateDevice: no hardware 3D renderer' \
      'What to try: the graphics driver package for the card is missing' \
      'Modes offered: 1024x768x24, ' '640x480x24' \
      '"Studio Monitors"  GUID {' "\"Lautsprecher K$(printf '\xc3\xbc')che [B2]\"  GUID {"; do
    grep -qF -- "$want" report.txt || { cat report.txt >&2; fail "the report lacks: $want"; }
  done
  grep -qF 'Modes offered: 1024x768x24, ' quiet.txt || { cat quiet.txt >&2; fail "--no-switch lacks the modes"; }
  ;;

no-sink)
  # A sound server without any output (a machine without a sound card): the report and the
  # dialog end normally and offer "Kein sound", whatever the sound library does meanwhile.
  for m in $(pactl list short modules | awk '/module-null-sink/ {print $1}'); do
    pactl unload-module "$m"
  done
  [ -z "$(pactl list short sinks)" ] || fail "PulseAudio still has a sink"
  status=0
  "$bin/korvane-setup-probe" --no-switch > report.txt 2>setup.err || status=$?
  [ $status = 0 ] || { cat report.txt >&2; fail "setup-probe --no-switch ended with status $status"; }
  grep -qF 'Setup lists: "Kein sound"' report.txt || { cat report.txt >&2; fail "the report does not offer \"Kein sound\""; }
  grep -qF 'Modes offered: 1024x768x24, ' report.txt || { cat report.txt >&2; fail "the report lacks the displays"; }
  "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  window "Korvane Setup program" 30 >/dev/null || fail "no dialog"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  # The file's name for "Kein sound".
  grep -qF $'Sound driver = No sound\r' kvn.ini || { od -c kvn.ini | head >&2; fail "kvn.ini does not say \"No sound\""; }
  ;;

wayland)
  # SDL_VIDEODRIVER=wayland in a Wayland session: the dialog is an X window (Xwayland), and
  # the display tests run on the same window system, so the display that Xwayland switches is
  # listed and saved. The compositor gives X clients no keyboard here: "&Fertig" is clicked.
  export SDL_VIDEODRIVER=wayland
  "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  "$bin/xclick" "$id" 320 308
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  head -c 60 kvn.ini | od -c | head -n 3
  # Saved under the name of Xwayland's output, which is Xwayland's choice: "XWAYLAND0" from
  # Xwayland 22, the compositor's output name from Xwayland 24 ("headless" here), followed by
  # the size in inches where SDL knows it (' 48"').
  output=$(xrandr --current | awk '$2 == "connected" { print $1; exit }')
  [ -n "$output" ] || fail "Xwayland shows no connected output"
  saved_display=$(sed -n 's/^Display driver = \(.*\)\r$/\1/p' kvn.ini)
  case $saved_display in
    "$output" | "$output "[0-9]*\") ;;
    *) fail "the Xwayland display ($output) is not saved: \"$saved_display\"" ;;
  esac
  grep -qa '^Video mode = 640x480x16' kvn.ini || fail "no video mode saved"
  "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
  grep -qF 'Session:   Wayland with Xwayland; SDL video driver x11' report.txt ||
    { cat report.txt >&2; fail "the report does not name the session and the video driver"; }
  grep -qE '^ +SetDisplayMode\(640, 480, 16\) +DD_OK' report.txt ||
    { cat report.txt >&2; fail "Xwayland did not switch to 640 x 480"; }
  ;;

two-outputs-abbrechen|two-outputs-report|two-outputs-SIGKILL|panning-abbrechen)
  # A second monitor left of the tested one (or a screen that pans): the whole layout is back
  # after an ordinary ending, after the device report, and after a SIGKILL at a switch.
  if [ $case = panning-abbrechen ]; then panning_layout; else two_outputs; fi
  layout > layout.before
  case $case in
    *-report)
      "$bin/korvane-setup-probe" > report.txt 2>setup.err || fail "setup-probe ended with $?"
      grep -qF 'SetDisplayMode(640, 480, 16)' report.txt || { cat report.txt >&2; fail "no probe ran"; } ;;
    *-SIGKILL)
      dialog_in_test_mode context:slow:1
      kill -KILL $pid
      ended $pid
      helper_gone "$helper" ;;
    *)
      "$bin/setup-software-gl" 2>setup.err & pid=$!
      pids+=($pid)
      id=$(window "Korvane Setup program" 30) || fail "no dialog"
      helper=$(helper_of $pid)
      xdotool key --clearmodifiers alt+a
      ended $pid
      [ "$how" = "status 0" ] || fail "ended with $how"
      helper_gone "$helper" ;;
  esac
  layout_back
  ;;

kill-both|kill-both-two-outputs|kill-both-panning|kill-both-changed)
  # The program and its display helper are killed in the same instant (a logout, an OOM kill
  # of the process group) while a test has the screen switched: no restorer is left. The record
  # of the layout on the X server outlives them, and the next start of setup-probe (or of the
  # dialog, in the two-output case) puts the layout back before anything else and says so;
  # setup-probe --no-switch does not. A layout the player has changed since is left as it is.
  case $case in
    *-two-outputs) two_outputs ;;
    *-panning) panning_layout ;;
  esac
  layout > layout.before
  dialog_in_test_mode context:slow:1
  kill -KILL $pid "$helper"
  ended $pid
  helper_gone "$helper"
  ! layout | cmp -s - layout.before || fail "the layout was not switched when both were killed"
  case $case in
    kill-both-changed)
      xrandr --output DUMMY0 --mode 800x600
      layout > layout.player
      "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
      layout | cmp -s - layout.player || { layout >&2; fail "the player's own layout was undone"; }
      grep -qF 'but the layout was changed since: it is left as it is' report.txt ||
        { cat report.txt >&2; fail "the report does not say why the layout was left"; } ;;
    kill-both-two-outputs)
      "$bin/setup-software-gl" 2>>setup.err & pid=$!
      pids+=($pid)
      window "Korvane Setup program" 30 > /dev/null || fail "no dialog"
      layout_back
      xdotool key --clearmodifiers alt+a
      ended $pid
      [ "$how" = "status 0" ] || fail "ended with $how"
      layout_back ;;
    *)
      # A report that promises not to switch leaves even that to the next one that tests.
      layout > layout.killed
      "$bin/korvane-setup-probe" --no-switch > quiet.txt 2>>setup.err || fail "setup-probe ended with $?"
      layout | cmp -s - layout.killed || fail "setup-probe --no-switch changed the layout"
      grep -qF 'a record of a screen layout that a display test left' quiet.txt ||
        { cat quiet.txt >&2; fail "setup-probe --no-switch does not mention the record"; }
      "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
      layout_back
      grep -qE '^Desktop: +a display test that was killed left the screen switched; its layout was put back first \([0-9]+ x [0-9]+\)$' report.txt ||
        { cat report.txt >&2; fail "the report does not say that the layout was put back"; } ;;
  esac
  no_record
  ;;

hang-SIGKILL)
  # The display driver hangs with the screen switched, and the dialog is killed before its
  # bound runs out: the helper's watchdog puts the layout back and takes the full-screen
  # window away within a few seconds.
  two_outputs
  layout > layout.before
  dialog_in_test_mode context:hang:1
  sleep 1 # inside the hang
  kill -KILL $pid
  ended $pid
  start=$(date +%s%N)
  helper_gone "$helper"
  layout_back
  no_record
  echo "layout back and helper gone $(( ($(date +%s%N) - start) / 1000000 )) ms after the SIGKILL"
  [ -z "$(xdotool search --onlyvisible --name '^Korvane Setup: display test$' 2>/dev/null)" ] ||
    fail "the full-screen test window is still shown"
  ;;

record-replayed)
  # The record of a layout on the X server is something any X client can write. A genuine one
  # replayed after the player has changed the layout, and one with a forged seal, are never
  # applied: not by setup-probe --no-switch, which changes nothing, and not by a start that
  # tests, which says why it left them.
  layout > layout.before
  dialog_in_test_mode context:slow:1
  # The record as it is once the test has switched (with the server's time of the switch).
  for _ in $(seq 1 50); do
    record=$(xprop -root -notype _KORVANE_SETUP_LAYOUT | sed -n 's/^_KORVANE_SETUP_LAYOUT = "\(.*\)"$/\1/p')
    [ "$(echo "$record" | awk '{print $5}')" -gt 0 ] 2>/dev/null && break
    sleep 0.05
  done
  [ "$(echo "$record" | awk '{print $5}')" -gt 0 ] 2>/dev/null || fail "no record of the switched layout during the test: $record"
  kill -KILL $pid "$helper"
  ended $pid
  helper_gone "$helper"
  "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
  layout_back
  no_record
  xrandr --output DUMMY0 --mode 640x480 # the player's own choice, which looks like a test's
  layout > layout.player
  forged="${record% *} 0000000000000000"
  for planted in "$record" "$forged"; do
    xprop -root -f _KORVANE_SETUP_LAYOUT 8s -set _KORVANE_SETUP_LAYOUT "$planted"
    "$bin/korvane-setup-probe" --no-switch > quiet.txt 2>>setup.err || fail "setup-probe --no-switch ended with $?"
    layout | cmp -s - layout.player || { layout >&2; fail "setup-probe --no-switch changed the layout"; }
    "$bin/korvane-setup-probe" > report.txt 2>>setup.err || fail "setup-probe ended with $?"
    layout | cmp -s - layout.player || { layout >&2; cat report.txt >&2; fail "a planted record was applied"; }
    if [ "$planted" = "$record" ]; then
      want='but the layout was changed since: it is left as it is'
    else
      want='that no Korvane Setup program of this user made: it is left alone'
    fi
    grep -qF "$want" report.txt || { cat report.txt >&2; fail "the report does not say: $want"; }
  done
  ;;

foreign-lock)
  # Another X client owns the selection that copies of ours take turns on: nobody of ours is
  # testing, so the report and the dialog go on without waiting, and the report says who holds
  # it.
  "$bin/xwindow_actor" hold _KORVANE_SETUP_DISPLAY_TEST > holder.out & pids+=($!)
  for _ in $(seq 1 50); do grep -q held holder.out && break; sleep 0.1; done
  grep -q held holder.out || fail "the other client holds no selection"
  watch_modes
  SECONDS=0
  "$bin/korvane-setup-probe" --no-switch > report.txt 2>setup.err || fail "setup-probe --no-switch ended with $?"
  [ $SECONDS -lt 10 ] || fail "setup-probe --no-switch took $SECONDS s"
  grep -qF 'Modes offered: 1024x768x24, ' report.txt || { cat report.txt >&2; fail "no display reported"; }
  grep -qF 'is held by an X client that is not a Korvane Setup program of this user' report.txt ||
    { cat report.txt >&2; fail "the report does not say who holds the lock"; }
  SECONDS=0
  "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  window "Korvane Setup program" 30 >/dev/null || fail "no dialog"
  [ $SECONDS -lt 15 ] || fail "the dialog took $SECONDS s"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480; the start-up's tests make 3"
  xdotool key --clearmodifiers alt+a
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  ;;

crash-then-32)
  # The driver crashes at the 16-bit test of the selected display: that costs the 16-bit
  # verdict only; the 32-bit test runs for real in a new helper, and its mode is saved.
  printf '%s' "$saved" > kvn.ini
  watch_modes
  KVN_DISPLAY_HELPER_FAULT=context:crash:2 "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480: the 32-bit test did not run after the crash"
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) while the dialog is open"
  xdotool key --clearmodifiers alt+f
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  expect_file "$(printf 'Display driver = DUMMY0\r\nVideo mode = 640x480x32\r\nSound driver = Lautsprecher K\xc3\xbcche [B2]\r\nSampling rate = 22050\r\nAnimation quality = High')"
  ;;

kept-video|kept-video-changed)
  # The start-up tests the displays in two rounds: every display, then the selected one at 16
  # and at 32 bits. SDL's video and the display lock are kept from one round to the next, and
  # let go of soon after the last. The second round's start is held up 3 s; in the -changed case
  # the player sets the screen to 800 x 600 meanwhile: that round then starts SDL afresh, and
  # its tests give the screen back at 800 x 600, never at the 1024 x 768 SDL first saw.
  lock=_KORVANE_SETUP_DISPLAY_TEST
  watch_modes
  KVN_DISPLAY_HELPER_FAULT=start:slow:2 "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  # The first round's one test is over once the record has the screen at 640 x 480 and back.
  for _ in $(seq 1 200); do
    [ "$(switches)" -ge 1 ] && [ "$(screen_now)" = $desktop ] && break
    sleep 0.05
  done
  sleep 0.5 # within the held-up start of the second round
  between=$("$bin/xwindow_actor" owner $lock)
  [ "$(switches)" = 1 ] && [ "$(screen_now)" = $desktop ] ||
    fail "not between the rounds: $(switches) switches, the screen at $(screen_now)"
  [ "$between" != none ] || fail "the display lock was let go of between the rounds"
  now=$desktop
  if [ $case = kept-video-changed ]; then
    mark 1
    xrandr -s 800x600
    now=800x600
  fi
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480, not 3"
  [ "$(screen_now)" = $now ] || fail "the desktop is at $(screen_now) while the dialog is open"
  if [ $case = kept-video-changed ]; then
    # from the player's 800 x 600 on (xrandr's own change may pass through the old size)
    after=$(sed -n '/^mark 1$/,$p' modes.log | grep -v '^mark ' | uniq | sed -n '/^800x600$/,$p' | tr '\n' ' ')
    [ "$after" = "800x600 640x480 800x600 640x480 800x600 " ] ||
      fail "after the player's change the screen went $after"
  fi
  for _ in $(seq 1 50); do [ "$("$bin/xwindow_actor" owner $lock)" = none ] && break; sleep 0.1; done
  [ "$("$bin/xwindow_actor" owner $lock)" = none ] || fail "the display lock is still held 5 s after the start-up"
  xdotool key --clearmodifiers alt+a
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  [ "$(root_size)" = $now ] || fail "the desktop is left at $(root_size)"
  ;;

two-instances)
  # A second program starts while the first has a test mode in force: it waits for the first
  # to give the desktop back, and takes the real desktop mode for the desktop.
  watch_modes
  KVN_DISPLAY_HELPER_FAULT=context:slow:1 "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  at_640x480
  "$bin/korvane-setup-probe" > report.txt 2>second.err & second=$!
  pids+=($second)
  id=$(window "Korvane Setup program" 30) || fail "no dialog"
  ended_within $second 30 || fail "the second program did not end"
  wait $second || fail "setup-probe ended with $?"
  forget "$second"
  grep -qF '(desktop 1024 x 768 at 24 bits)' report.txt ||
    { cat report.txt >&2; fail "the second program took a test mode for the desktop"; }
  grep -qF '(desktop 640 x 480' report.txt && fail "the second program took a test mode for the desktop"
  # The first one's record of the layout is no leftover: it is not put back under its test.
  grep -q '^Desktop:' report.txt && { cat report.txt >&2; fail "the second program took the first one's record for a leftover"; }
  xdotool key --clearmodifiers alt+a
  ended $pid
  [ "$how" = "status 0" ] || fail "ended with $how"
  for _ in $(seq 1 50); do [ "$(screen_now)" = $desktop ] && break; sleep 0.1; done
  [ "$(screen_now)" = $desktop ] || fail "the desktop is left at $(screen_now)"
  ;;

no-proc)
  # Where /proc cannot be read the program's own folder is unknown: no helper is taken from
  # the current folder, even one put there; the report says why the list is empty.
  [ "$(id -u)" = 0 ] || { echo "SKIPPED: needs root for a mount namespace"; exit 77; }
  # The sanitizers' runtime reads its options and threads from /proc: without it LeakSanitizer
  # ends the program with status 1.
  [ -z "${KVN_SANITIZED:-}" ] || { echo "SKIPPED: a sanitizer build cannot run without /proc"; exit 77; }
  printf '#!/bin/sh\ntouch %s/ran\n' "$work" > setup-display-helper
  chmod +x setup-display-helper
  # Only the new namespace's copy of /proc is covered: its mount is made private first (in a
  # chroot / is no mount point, so unshare cannot make everything private itself).
  status=0
  unshare -m --propagation unchanged sh -c '
    { mount --make-rprivate / 2>/dev/null || mount --make-private /proc; } || exit 77
    mount -t tmpfs none /proc && exec "$0" --no-switch' "$bin/korvane-setup-probe" \
    > report.txt 2>setup.err || status=$?
  [ $status != 77 ] || { echo "SKIPPED: no private mount namespace here"; exit 77; }
  [ $status = 0 ] || fail "setup-probe ended with $status"
  [ ! -e ran ] || fail "a helper was run from the current folder"
  grep -qF 'cannot find the display helper setup-display-helper: the program' report.txt ||
    { cat report.txt >&2; fail "the report does not say why there is no display"; }
  grep -q '^Display drivers: 0' report.txt || { cat report.txt >&2; fail "displays listed"; }
  ;;

other-version)
  # A helper of another build beside the program is refused, and the report says so.
  own_folder
  cp "$bin/korvane-setup-probe" "$own/"
  cp "$bin/setup-display-helper-other-version" "$own/setup-display-helper"
  "$own/korvane-setup-probe" --no-switch > report.txt 2>setup.err || fail "setup-probe ended with $?"
  grep -qF "is not of this program's version" report.txt || { cat report.txt >&2; fail "the report does not name the version"; }
  grep -q '^Display drivers: 0' report.txt || { cat report.txt >&2; fail "displays listed"; }
  ;;

helper-planted)
  # setup-probe copied alone into DIR/korv, where others may write to DIR: a helper planted
  # where the program looks for one is not run, no display is listed, and the report says why.
  # The same for a folder its group may write to, for a helper that belongs to a stranger, and
  # for a sticky DIR (root's, as /tmp is) whose entry on the way is a stranger's. The dialog,
  # copied there too, says why on its standard error.
  own_folder
  shared=$own/shared
  mkdir -p "$shared/korv" "$shared/libexec/korvane-setup"
  cp "$bin/korvane-setup-probe" "$bin/korvane-setup" "$shared/korv/"
  planted=$shared/libexec/korvane-setup/setup-display-helper
  printf '#!/bin/sh\ntouch %s/ran\n' "$work" > "$planted"
  chmod 755 "$planted"
  for way in others sticky group stranger; do
    case $way in
      others) chmod 777 "$shared"; want="the folder $shared can be written by others (mode 0777)" ;;
      sticky) chmod 1777 "$shared"; chown 65534 "$shared/libexec"
        want="the folder $shared/libexec belongs to user 65534, neither root nor the user running the program" ;;
      group) chmod 755 "$shared"; chown 0 "$shared/libexec"; chmod 775 "$shared/libexec"
        want="the folder $shared/libexec can be written by its group (mode 0775)" ;;
      stranger) chmod 755 "$shared/libexec"; chown 65534 "$planted"
        want="the file $planted belongs to user 65534, neither root nor the user running the program" ;;
    esac
    "$shared/korv/korvane-setup-probe" --no-switch > report.txt 2>setup.err || fail "setup-probe ended with $?"
    [ ! -e ran ] || fail "the planted helper was run ($way)"
    grep -q '^Display drivers: 0' report.txt || { cat report.txt >&2; fail "displays listed ($way)"; }
    grep -qF "$want" report.txt || { cat report.txt >&2; fail "the report does not say: $want"; }
    if [ $way = sticky ]; then
      "$shared/korv/korvane-setup" 2>setup.err & pid=$!
      pids+=($pid)
      id=$(window "Korvane Setup program" 30) || fail "no dialog ($way)"
      xdotool key --clearmodifiers alt+a
      ended $pid
      [ "$how" = "status 0" ] || fail "the dialog ended with $how"
      [ ! -e ran ] || fail "the dialog ran the planted helper"
      grep -qF "korvane-setup: cannot find the display helper setup-display-helper: " setup.err &&
        grep -qF "$want" setup.err || fail "the dialog's stderr does not say: $want"
    fi
  done
  grep -qF 'What to try: put the programs' report.txt || { cat report.txt >&2; fail "no advice"; }
  ;;

helper-installed-layout)
  # The installed layout, in folders only root writes to, in a sticky folder of root's that all
  # may write to, as a copy under /tmp is: the helper is taken, and the display is tested
  # through it.
  own_folder
  chmod 1777 "$own"
  mkdir -p "$own/bin" "$own/libexec/korvane-setup"
  cp "$bin/korvane-setup-probe" "$own/bin/"
  cp "$bin/setup-display-helper" "$own/libexec/korvane-setup/"
  "$own/bin/korvane-setup-probe" > report.txt 2>setup.err || fail "setup-probe ended with $?"
  grep -q '^Display drivers: 1' report.txt || { cat report.txt >&2; fail "the display is not listed"; }
  grep -qE '^ +SetDisplayMode\(640, 480, 16\) +DD_OK' report.txt ||
    { cat report.txt >&2; fail "the display was not tested"; }
  ;;

long-reply)
  # An answer longer than the socket carries is an error that says so, not a dead helper.
  KVN_DISPLAY_HELPER_LONG_REPLY=1 "$bin/setup-probe-testing" --no-switch > report.txt 2>setup.err ||
    fail "setup-probe ended with $?"
  grep -qF "the display helper's answer is too long" report.txt || { cat report.txt >&2; fail "the report does not say the answer was too long"; }
  ;;

one-copy-front)
  # A second copy while the first's dialog is minimised, with two windows of another X client
  # that came before it: one with the dialog's caption, one with the caption and the dialog's
  # own mark copied onto it, each of them active in turn. The second copy ends at once with
  # status 0 and opens nothing, and the first copy's dialog is back and in front each time.
  plant; titled=$planted
  plant; forged=$planted
  xprop -id "$forged" -f _KORVANE_SETUP_DIALOG 8s -set _KORVANE_SETUP_DIALOG 0000000000000000
  "$setup" 2>setup.err & pid=$!
  pids+=($pid)
  new_captioned "$titled $forged" 30 || fail "no dialog"
  id=$found
  mark=$(mark_of "$id")
  [ -n "$mark" ] || fail "the dialog carries no mark"
  xprop -id "$forged" -f _KORVANE_SETUP_DIALOG 8s -set _KORVANE_SETUP_DIALOG "$mark"
  xdotool windowminimize "$id"
  for _ in $(seq 1 50); do [ "$(map_state "$id")" = IsUnMapped ] && break; sleep 0.1; done
  [ "$(map_state "$id")" = IsUnMapped ] || fail "the window manager did not minimise the dialog"
  xdotool windowactivate --sync "$forged"
  is_active "$forged" || fail "the planted window is not active before the second start"
  before=$(captioned)
  second_copy
  [ "$(captioned)" = "$before" ] || fail "another window with the caption came: $(captioned)"
  for _ in $(seq 1 30); do is_active "$id" && break; sleep 0.1; done
  is_active "$id" || fail "the dialog is not the active window (active: $(active_window))"
  [ "$(map_state "$id")" = IsViewable ] || fail "the dialog is not shown: $(map_state "$id")"
  # Covered by the window with the caption alone, the dialog is brought to the front again.
  xdotool windowactivate --sync "$titled"
  second_copy
  for _ in $(seq 1 30); do is_active "$id" && break; sleep 0.1; done
  is_active "$id" || fail "the dialog is not brought to the front over a window with its caption only"
  # --version answers beside an open dialog, and leaves it alone.
  xdotool windowactivate --sync "$titled"
  version=$(timeout 10 "$setup" --version) || fail "--version beside the dialog ended with $?"
  [ "$version" = "$(basename "$setup") (Korvane Setup) $(head -n 1 "$(dirname "$0")/../../VERSION")" ] ||
    fail "--version beside the dialog says: $version"
  is_active "$titled" || fail "--version brought the dialog to the front"
  xdotool windowactivate --sync "$id"
  xdotool key --clearmodifiers alt+a
  ended $pid
  [ "$how" = "status 0" ] || fail "the first copy ended with $how"
  ;;

one-copy-hidden)
  # A second copy while the first copy's dialog is hidden in its start-up tests: it ends with
  # status 0 and leaves the hidden dialog alone, which carries its mark from the start; the
  # first copy's tests and dialog go on as without it.
  watch_modes
  KVN_DISPLAY_HELPER_FAULT=context:slow "$bin/setup-software-gl" 2>setup.err & pid=$!
  pids+=($pid)
  at_640x480
  hidden=$(captioned)
  [ -n "$hidden" ] && [ "$(echo "$hidden" | wc -l)" = 1 ] || fail "no hidden dialog window: $hidden"
  [ -n "$(mark_of "$hidden")" ] || fail "the hidden dialog carries no mark"
  active=$(active_window)
  second_copy
  [ "$(map_state "$hidden")" = IsUnMapped ] || fail "the hidden dialog was shown: $(map_state "$hidden")"
  [ "$(active_window)" = "$active" ] || fail "the active window changed"
  [ "$(captioned)" = "$hidden" ] || fail "another window with the caption came: $(captioned)"
  id=$(window "$caption" 40) || fail "no dialog after the tests"
  [ $(( id )) = $(( hidden )) ] || fail "the dialog is another window than the one in the tests"
  [ "$(switches)" = 3 ] || fail "$(switches) switches to 640 x 480; the start-up's tests make 3"
  xdotool key --clearmodifiers alt+a
  ended $pid
  [ "$how" = "status 0" ] || fail "the first copy ended with $how"
  ;;

write-same-bytes)
  # The console face writes exactly the bytes the dialog writes for the same picks: each row
  # picks by keys in the dialog, then by options in setup-probe --write, from the same kvn.ini.
  # The keys: the display list has the focus; Tab goes on to the sound device, the sound
  # quality, then past both buttons to the video mode and the video sequence list.
  probe="$bin/setup-probe-software-gl"
  watch_modes
  "$probe" --write --dry-run --json > lists.json 2>setup.err || fail "--write --dry-run --json ended with $?"
  # The Downs from the preselected sound device to an entry.
  downs_to() {
    python3 -c 'import json,sys; l=json.load(open("lists.json"))["lists"][2]
e=[x["text"] for x in l["entries"]]; print(" ".join(["Down"]*(e.index(sys.argv[1])-l["selected"])))' "$1"
  }
  kitchen=$'Lautsprecher K\xc3\xbcche [B2]'
  rows=(
    "none||"
    "none|Tab $(downs_to "$kitchen") Tab Down Tab Tab Tab Down Tab Down|--sound|$kitchen|--rate|22050|--mode|640x480x32|--video|low"
    "saved|Tab $(downs_to 'Kein sound')|--sound|Kein sound"
    "saved|Tab Tab Down Down|--rate|11025"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r -a fields <<< "$row"
    start=${fields[0]} keys=${fields[1]} options=("${fields[@]:2}")
    for who in dialog tool; do
      rm -f kvn.ini
      [ "$start" = saved ] && printf '%s' "$saved" > kvn.ini
      if [ $who = dialog ]; then
        "$bin/setup-software-gl" 2>setup.err & pid=$!
        pids+=($pid)
        id=$(window "Korvane Setup program" 30) || fail "no dialog"
        becomes_active "$id" "the dialog"
        # shellcheck disable=SC2086 # the keys are words
        [ -z "$keys" ] || xdotool key --clearmodifiers --delay 100 $keys
        xdotool key --clearmodifiers alt+f
        ended $pid
        [ "$how" = "status 0" ] || fail "the dialog ended with $how"
        mv kvn.ini by-dialog.ini
      else
        "$probe" --write "${options[@]}" > tool.out 2>setup.err < /dev/null ||
          fail "setup-probe --write ${options[*]} ended with $?"
        cmp kvn.ini by-dialog.ini || { od -c by-dialog.ini >&2; od -c kvn.ini >&2; fail "row $row: the bytes differ"; }
      fi
    done
  done
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) at the end"

  # Refused: a sound device that is not there, a sound quality with no sound. Nothing is
  # written, not even the same bytes again; the message names the entries there.
  printf '%s' "$saved" > kvn.ini
  before=$(stat -c '%i %Y %y' kvn.ini)
  for refused in "--sound|Lautsprecher Kueche [B2]|Lautsprecher Küche [B2]" \
                 "--sound|Kein sound|--rate|22050|cannot be chosen while \"Kein sound\""; do
    IFS='|' read -r -a fields <<< "$refused"
    status=0
    "$probe" --write "${fields[@]:0:${#fields[@]}-1}" > tool.out 2> refused.err || status=$?
    [ $status = 3 ] || { cat refused.err >&2; fail "refused with status $status, not 3"; }
    grep -qF "${fields[-1]}" refused.err || { cat refused.err >&2; fail "the message lacks: ${fields[-1]}"; }
    cmp -s kvn.ini <(printf '%s' "$saved") && [ "$(stat -c '%i %Y %y' kvn.ini)" = "$before" ] ||
      fail "a refused choice touched kvn.ini"
  done
  ;;

write-ask)
  # At a terminal and without choices, the five questions in turn: Enter keeps the display
  # and the mode, 2 picks the second sound device, 3 the lowest quality; a wrong answer is
  # asked again; then the file is written as the dialog would for those picks.
  probe="$bin/setup-probe-software-gl"
  "$probe" --write --dry-run --json > lists.json 2>setup.err || fail "--write --dry-run --json ended with $?"
  second=$(python3 -c 'import json; print(json.load(open("lists.json"))["lists"][2]["entries"][1]["text"])')
  status=0
  python3 "$support/answer_pty.py" asked.txt ",,2,9,3," "$probe" --write 2>setup.err || status=$?
  [ $status = 0 ] || { cat asked.txt >&2; fail "the questions ended with status $status"; }
  for line in "3D-Grafikkarten, 1 entry." "1: DUMMY0, current choice." "Soundkarten, " "2: $second." \
              "\"9\" is not a number from 1 to 3. Please try again." "Sound-Qualität: type a number from 1 to 3, Enter keeps 1: " \
              "Qualität der Videoseq.: type a number from 1 to 2, Enter keeps 1: "; do
    grep -qF -- "$line" asked.txt || { cat asked.txt >&2; fail "the terminal did not show: $line"; }
  done
  ! LC_ALL=C grep -qP '\x1b|\xe2[\x94\x95]' asked.txt || fail "escape sequences or box drawing on the terminal"
  expect_file "Display driver = DUMMY0"$'\r\n'"Video mode = 640x480x16"$'\r\n'"Sound driver = $second"$'\r\n'"Sampling rate = 11025"$'\r\n'"Animation quality = High"
  # Not at a terminal: the preselected choices, no question.
  rm kvn.ini
  "$probe" --write < /dev/null > tool.out 2>setup.err || fail "--write without a terminal ended with $?"
  ! grep -q 'questions' tool.out || fail "questions asked without a terminal"
  [ -f kvn.ini ] || fail "no kvn.ini without a terminal"
  ;;

*) fail "no such case" ;;
esac
echo "PASS ($case)"
