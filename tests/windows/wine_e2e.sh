#!/usr/bin/env bash
# One end-to-end case of setup.exe, or of the device report setup-probe.exe, under 64-bit Wine,
# in a Wine prefix of its own, on the desktop test bed (Xorg with the dummy driver and RandR,
# openbox, PulseAudio with named sinks) or on a bare Xvfb. The lists are read by listdump.exe as
# another Windows program sees them; the screen's mode switches are recorded from RandR's events.
#   wine_e2e.sh CASE WINDOWS-BIN-DIR LINUX-BIN-DIR
set -euo pipefail
case=$1 winbin=$2 bin=$3

support=$(cd "$(dirname "$0")/../support" && pwd)
src=$(cd "$support/../.." && pwd)
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$loader" ] || { echo "SKIPPED: no 64-bit Wine loader"; exit 77; }
wineserver=$(dirname "$loader")/wineserver

work=$(mktemp -d)
chmod 755 "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A player's desktop speaks UTF-8: Wine reads the sound server's names in it. (Without a locale
# Wine takes them for ASCII and "Küche" reaches the list as "KC<che".)
export LANG=C.UTF-8
unset LC_ALL
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true # this prefix's server only
  "$wineserver" -w 2>/dev/null || true
  if [ -d "$work/other-prefix" ]; then # the second prefix of the case two-prefixes
    WINEPREFIX=$work/other-prefix "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$work/other-prefix "$wineserver" -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
  echo "FAIL (wine $case): $*" >&2
  [ -f modes.log ] && echo "screen sizes seen: $(grep -v '^mark ' modes.log | tr '\n' ' ')" >&2
  if [ -n "${DISPLAY:-}" ] && [ -d "$WINEPREFIX/drive_c" ]; then
    echo "--- the displays as Wine reports them" >&2
    timeout 20 "$loader" "$winbin/modeset.exe" --show 2>/dev/null | tr -d '\r' >&2 || true
    xrandr --current 2>/dev/null | head -n 4 >&2 || true
  fi
  [ -f lists.txt ] && { echo "--- lists" >&2; cat lists.txt >&2; }
  [ -f report.txt ] && { echo "--- report" >&2; cat report.txt >&2; }
  [ -f setup.err ] && { echo "--- stderr of Wine" >&2; tail -n 20 setup.err >&2; }
  exit 1
}

# shellcheck source=../support/xwindow.sh
. "$support/xwindow.sh"

# A prefix of the case's own: a copy of the build folder's prepared one (KVN_WINE_PREPARED, by
# default the wine/prepared folder of the build folder that holds WINDOWS-BIN-DIR), which was made
# as a new prefix is, without a display: its server starts afresh on this one. No case here is
# about the making of a prefix, so none makes its own with wineboot -i.
prepared=${KVN_WINE_PREPARED:-$(dirname "$winbin")/wine/prepared}
new_prefix() { # PREFIX
  "$support/wine-prefix.sh" "$prepared" "$1" >>prefix.log 2>&1 || { cat prefix.log >&2; fail "no Wine prefix"; }
}
new_prefix "$WINEPREFIX"

desktop=1024x768
title="Korvane Setup program"
kitchen=$'Lautsprecher K\xfcche [B2]' # as DirectSound gives it: code page 1252

# shellcheck source=../support/screen-modes.sh
. "$support/screen-modes.sh"
desktop_back() {
  for _ in $(seq 1 100); do
    [ "$(screen_now)" = $desktop ] && [ "$(xrandr --current | grep -c " connected.* $desktop+0+0")" = 1 ] &&
      return 0
    sleep 0.1
  done
  fail "the desktop is left at $(screen_now)"
}

launch() { # [PROGRAM]
  "$loader" "${1:-$winbin/setup.exe}" >setup.out 2>setup.err & pid=$!
  pids+=($pid)
}
start() {
  launch "$@"
  await_dialog
}
await_dialog() {
  id=$(window "$title" 60) || fail "no dialog"
  # The start-up is over when the last list has its selection. One reading is not atomic (the
  # dialog answers between its device enumerations), so two equal readings in a row are taken.
  : > lists.before
  for _ in $(seq 1 60); do
    "$loader" "$winbin/listdump.exe" "$title" 2>>setup.err | tr -d '\r' > lists.txt || fail "listdump failed"
    grep -qx 'list 5 selected 0' lists.txt && cmp -s lists.txt lists.before && break
    cp lists.txt lists.before
    sleep 0.5
  done
  grep -qx 'list 5 selected 0' lists.txt && cmp -s lists.txt lists.before ||
    fail "the start-up did not finish"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
}
# A program's end within 30 s, with status 0.
ended_as() { # PID NAME
  ended_within "$1" 30 || fail "$2 is still running"
  local status=0
  wait "$1" || status=$?
  forget "$1"
  [ "$status" = 0 ] || fail "$2 ended with status $status"
}
ended() { ended_as "$pid" setup.exe; }
# The expected lists: "list N selected S" headers and entries, as listdump prints them.
expect_lists() {
  diff -u <(printf '%s\n' "$@") lists.txt >&2 || fail "the lists differ"
}
# The dialog as drawn: the share of pure white (list fields) and of dark (text) pixels in a
# rectangle of its client area, which is the X window found by its title.
shares() { # x y w h
  import -window "$id" -crop "$3x$4+$1+$2" +repage drawn.png
  # ImageMagick 7's convert prints a line "list" before the figure of -fx (6 does not): only the
  # figure is read, and without both figures nothing is printed.
  local white dark
  white=$(convert drawn.png -fx '(r==1&&g==1&&b==1)' -format '%[fx:mean]\n' info: | grep -Ex '[0-9.e+-]+')
  dark=$(convert drawn.png -fx '(r+g+b<0.6)' -format '%[fx:mean]\n' info: | grep -Ex '[0-9.e+-]+')
  [ -n "$white" ] && [ -n "$dark" ] && echo "$white $dark"
}
expect_drawn() {
  local white dark
  read -r white dark < <(shares 148 236 260 12) # the sound device list's field
  awk -v w="$white" -v d="$dark" 'BEGIN { exit !(w > 0.5 && d > 0.02) }' ||
    fail "the sound list is not drawn (white $white, text $dark)"
  read -r white dark < <(shares 292 300 58 17) # the "&Fertig" button
  awk -v d="$dark" 'BEGIN { exit !(d > 0.02 && d < 0.5) }' || fail "the button is not drawn (text $dark)"
  read -r white dark < <(shares 12 236 120 17) # the "Soundkarten" panel
  awk -v d="$dark" 'BEGIN { exit !(d > 0.02 && d < 0.5) }' || fail "the panel is not drawn (text $dark)"
  # The form's own painting: the banner's dark ground, and the dialog's grey between a panel
  # and its list.
  read -r white dark < <(shares 14 14 24 14)
  awk -v d="$dark" 'BEGIN { exit !(d > 0.9) }' || fail "the banner is not drawn (dark $dark)"
  read -r white dark < <(shares 138 240 5 9)
  awk -v w="$white" -v d="$dark" 'BEGIN { exit !(w < 0.1 && d < 0.1) }' ||
    fail "the dialog's ground is not drawn (white $white, dark $dark)"
}
# Drawn again after the window was covered and uncovered (minimised and restored).
expect_drawn_uncovered() {
  xdotool windowminimize --sync "$id" 2>/dev/null || xdotool windowminimize "$id"
  sleep 0.5
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  sleep 1
  expect_drawn
}
# Whether a window shown at WxH+X+Y is the dialog at its own place OWN: its client area where it
# was, with at most its frame around it.
in_place() { # geometry own
  echo "$1 $2" | tr 'x+' '  ' | awk '{ exit !($3 <= $7 && $4 <= $8 && $3 + $1 >= $7 + $5 &&
    $4 + $2 >= $8 + $6 && $1 <= $5 + 40 && $2 <= $6 + 40) }'
}
# The X window of the dialog as shown now: WxH+X+Y, or nothing when it is not on the screen.
shown_geometry() { # window
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
         /Width:/ { w = $2 } /Height:/ { h = $2 } /Map State: IsViewable/ { v = 1 }
         END { if (v && x + w > 0 && y + h > 0) print w "x" h "+" x "+" y }'
}
key() { xdotool key --clearmodifiers --delay 150 "$@"; sleep 0.3; }
expect_file() {
  [ -f kvn.ini ] || fail "no kvn.ini written"
  cmp -s kvn.ini <(printf '%s' "$1") || { od -c kvn.ini | head -n 12 >&2; fail "kvn.ini differs"; }
}

# The start-up of N copies (1 by default) tests three times: once per driver, twice more for the
# selected one. Each test switches to 640 x 480, but under load Wine now and then keeps the
# test's mode from a driver's first test to its second, which the record shows as one switch.
expect_startup_switches() { # [N]
  local n copies=${1:-1}
  n=$(switches)
  [ "$n" -ge $((2 * copies)) ] && [ "$n" -le $((3 * copies)) ] ||
    fail "$n switches to 640 x 480 from the desktop's mode in the start-up of $copies copies: each makes 3 (2 when Wine keeps a driver's test mode)"
}

# A test holds the mode for a fraction of a second: stop the program as soon as a test (after
# the first N switches, 0 by default) has it in force and make sure it still is.
catch_test() { # [N]
  for _ in $(seq 1 1500); do
    if [ "$(screen_now)" = 640x480 ] && [ "$(switches)" -gt "${1:-0}" ]; then
      kill -STOP "$pid"
      sleep 0.3
      [ "$(screen_now)" = 640x480 ] && return 0
      kill -CONT "$pid"
    fi
    sleep 0.02
  done
  fail "no test was caught holding 640 x 480"
}
# Kills the program while a test holds the mode: the desktop must come back. A command given is
# run first, while the program is held inside the test.
kill_during_test() { # [COMMAND...]
  local killed
  catch_test
  [ $# -eq 0 ] || "$@"
  killed=$(date +%s%N)
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  forget "$pid"
  desktop_back
  echo "the desktop was back $(( ($(date +%s%N) - killed) / 1000000 )) ms after SIGKILL"
}

# The start-up's three tests leave the desktop as it was; "&Abbrechen" ends the dialog; a
# second copy killed during a test gets the desktop back too.
tests_then_kill() {
  start
  desktop_back
  expect_startup_switches
  key alt+a
  ended
  desktop_back
  "${@}" # what comes before the second start
  launch
  kill_during_test
}

# The guard processes of this prefix's programs.
guard_pids() {
  local p
  for p in /proc/[0-9]*; do
    grep -qa -- --put-display-mode-back-after "$p/cmdline" 2>/dev/null &&
      grep -qaF "WINEPREFIX=$WINEPREFIX" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
  done
  return 0
}

# The guard runs as its own small program, which setup.exe writes to the temporary folder, and
# not as a second copy of setup.exe (which would load all of the dialog's DLLs).
own_guard_runs() {
  local g="" args copy
  for _ in $(seq 1 100); do
    g=$(guard_pids)
    [ -n "$g" ] && break
    sleep 0.1
  done
  [ -n "$g" ] || fail "no guard started"
  args=$(tr '\0' ' ' < "/proc/$g/cmdline")
  case "$args" in
  *'\korvane-setup-guard-'*'.exe --put-display-mode-back-after '*) ;;
  *) fail "the guard runs as: $args" ;;
  esac
  copy=$(find "$WINEPREFIX/drive_c/users" -name 'korvane-setup-guard-*.exe' | head -n 1)
  [ -n "$copy" ] && cmp -s "$copy" "$winbin/display-guard.exe" ||
    fail "the guard's program is not display-guard.exe"
}

# Both cores busy for the rest of the case, as on a player's machine with a download running.
busy() {
  local i
  for i in 1 2; do
    (while :; do :; done) &
    pids+=($!)
  done
}

# Samples the windows that bear the dialog's title, as shown on the X screen (mapped and at
# least partly on it, in the screen size the X server reports before and after the look), until
# the dialog has been seen for a second at its size in the desktop's mode. A test's own
# full-screen window in the test's mode is what the player is meant to see (its samples go to
# test-screens.log);
# Wine maps the dialog's X window at the size a test left it for a moment before it takes the
# dialog's size, which no program can prevent. What fails: the window in the desktop's mode at
# another size than the dialog's for a second or more, or the dialog seen before a test's switch.
# The record of switches can lag behind the screen on a loaded machine (randr_watch waits for a
# core): each round of samples is marked in it first, and once the run is over,
# no_test_after_dialog looks for a switch after the mark of the dialog's first sample. Under
# load Wine can also leave the test's mode in force from one test of a driver to the next, which
# makes one switch fewer: the switches are not counted here. The samples go to seen.log.
sample_until_shown() {
  local since="" w geometry before now first_seen="" first_key="" key i
  : > seen.log
  : > test-screens.log
  dialog_mark=""
  for i in $(seq 1 3000); do
    mark "$i"
    before=$(root_size)
    for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
      geometry=$(xwininfo -id "$w" 2>/dev/null |
        awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
             /Width:/ { w = $2 } /Height:/ { h = $2 } /Map State: IsViewable/ { v = 1 }
             END { if (v && x + w > 0 && y + h > 0) print w "x" h }') ||
        true # xwininfo fails on a window gone since the search: not the end of the case
      [ -n "$geometry" ] || continue # gone, unmapped or off the screen
      if [ "$before" = 640x480 ] && [ "$(root_size)" = 640x480 ]; then
        echo "$(switches) $geometry $(date +%s%N)" >> test-screens.log
        continue
      fi
      [ "$before" = $desktop ] && [ "$(root_size)" = $desktop ] || continue
      now=$(date +%s%N)
      echo "$(switches) $geometry $now" >> seen.log
      if [ "$geometry" = 434x326 ]; then
        [ -n "$dialog_mark" ] || dialog_mark=$i
        [ -n "$since" ] || since=$now
      else
        key="$(switches) $geometry"
        if [ "$key" = "$first_key" ]; then
          [ $(( now - first_seen )) -lt 1000000000 ] ||
            fail "the window was on the desktop at $geometry for a second after $(switches) of the start-up's 3 tests"
        else
          first_key=$key first_seen=$now
        fi
      fi
    done
    [ -n "$since" ] && [ $(( $(date +%s%N) - since )) -gt 1000000000 ] && return 0
    kill -0 "$pid" 2>/dev/null || { local status=0; wait "$pid" || status=$?; fail "setup.exe ended during its start-up (status $status)"; }
    sleep 0.02
  done
  fail "the dialog was not shown"
}

# Once a run of sample_until_shown is over: no switch to a test's mode came after the dialog was
# first seen.
no_test_after_dialog() {
  mark 0
  record_to 0 > upto.log || fail "randr_watch did not record the last mark"
  local after
  after=$(sed -n "/^mark $dialog_mark\$/,\$p" upto.log | grep -c '^640x480$' || true)
  [ "$after" = 0 ] || fail "the dialog was shown before $after of the start-up's tests"
}

# What the device report says of Wine's one display driver: the line after its name.
verdict() { grep -A1 -xF '  1. "DirectDraw HAL"' report.txt | tail -n 1; }

# The lists in the window's child order: display drivers, sound devices, sound quality, video
# modes, video sequence quality.
# The first is Wine's default device, whose name is Wine's: "PulseAudio" (8.0) or "PulseAudio
# Output" (10.0).
wine_default_sounds=(PulseAudio 'PulseAudio Output')
wine_default_sound() { # the one this Wine names, from the lists read
  local name
  name=$(sed -n '/^list 2 /{n;s/^  //p;q}' lists.txt)
  for n in "${wine_default_sounds[@]}"; do [ "$name" = "$n" ] && { echo "$n"; return; }; done
  echo "${wine_default_sounds[0]}"
}
sound_list() { printf '%s\n' "$(wine_default_sound)" 'Studio Monitors' 'Lautsprecher K\xFCche [B2]' 'Kein sound'; }

case $case in
first-start)
  # No kvn.ini: one display (Wine's DirectDraw HAL) probed once and its two modes twice more;
  # the player picks the kitchen sink and medium quality and finishes.
  watch_modes
  start
  expect_startup_switches
  [ "$(screen_now)" = $desktop ] || fail "the desktop is at $(screen_now) while the dialog is open"
  mapfile -t sounds < <(sound_list)
  expect_lists "list 1 selected 0" "  DirectDraw HAL" \
    "list 2 selected 0" "${sounds[@]/#/  }" \
    "list 3 selected 0" "  Hoch     (44 kHz)" "  Mittel     (22 kHz)" "  Niedrig  (11 kHz)" \
    "list 4 selected 0" "  640x480x16" "  640x480x32" \
    "list 5 selected 0" "  Hoch     (640 x 400)" "  Niedrig   (320 x 200)"
  expect_drawn
  expect_drawn_uncovered
  key Tab Down Down Tab Down # sound device: the kitchen; quality: medium
  key alt+f
  ended
  expect_file $'Display driver = DirectDraw HAL\r\nVideo mode = 640x480x16\r\nSound driver = '"$kitchen"$'\r\nSampling rate = 22050\r\nAnimation quality = High'
  desktop_back
  ;;

control-names)
  # A sound device whose name holds a line break, a tab and an escape (as a PulseAudio sink's
  # description may): listed with blanks for them, saved on one line of the five, and
  # preselected by the next start.
  pactl load-module module-null-sink sink_name=kvn_odd \
    "sink_properties='device.description=\"$(printf 'Out = x\r\nVideo mode = 1x1x1\t\033')\"'" >/dev/null ||
    fail "PulseAudio took no sink of that name"
  pactl list sinks | grep -q 'Video mode = 1x1x1' || fail "PulseAudio lost the sink's name"
  odd='Out = x  Video mode = 1x1x1  '
  watch_modes
  start
  grep -qxF "  $odd" lists.txt || { cat lists.txt >&2; fail "the sound list lacks: $odd"; }
  index=$(sed -n '/^list 2 /,/^list 3 /p' lists.txt | grep -nxF "  $odd" | cut -d: -f1)
  "$loader" "$winbin/listdump.exe" "$title" --pick 2 $((index - 2)) 2>>setup.err ||
    fail "listdump could not pick"
  key alt+f
  ended
  expect_file $'Display driver = DirectDraw HAL\r\nVideo mode = 640x480x16\r\nSound driver = '"$odd"$'\r\nSampling rate = 44100\r\nAnimation quality = High'
  start
  # Wine lists the sinks in no fixed order.
  index=$(sed -n '/^list 2 /,/^list 3 /p' lists.txt | grep -nxF "  $odd" | cut -d: -f1)
  [ -n "$index" ] && grep -qx "list 2 selected $((index - 2))" lists.txt ||
    { cat lists.txt >&2; fail "the next start does not preselect it"; }
  key alt+a
  ended
  desktop_back
  ;;

second-start)
  # The saved choices are preselected; "&Abbrechen" writes nothing.
  saved=$'Display driver = DirectDraw HAL\r\nVideo mode = 640x480x32\r\nSound driver = '"$kitchen"$'\r\nSampling rate = 11025\r\nAnimation quality = Low '
  printf '%s' "$saved" > kvn.ini
  watch_modes
  start
  expect_startup_switches
  mapfile -t sounds < <(sound_list)
  expect_lists "list 1 selected 0" "  DirectDraw HAL" \
    "list 2 selected 2" "${sounds[@]/#/  }" \
    "list 3 selected 2" "  Hoch     (44 kHz)" "  Mittel     (22 kHz)" "  Niedrig  (11 kHz)" \
    "list 4 selected 1" "  640x480x16" "  640x480x32" \
    "list 5 selected 0" "  Hoch     (640 x 400)" "  Niedrig   (320 x 200)"
  key Return Escape # neither presses a button
  kill -0 "$pid" 2>/dev/null || fail "Enter or Escape ended the dialog"
  key alt+a
  ended
  expect_file "$saved"
  desktop_back
  ;;

long-folder)
  # Started in a game folder whose path is too long for a Windows current folder, Wine runs it
  # in C:\windows: "&Fertig" says so in an error box, writes nothing there nor in the game's
  # folder, and the dialog stays open.
  game=$work/$(printf '%0100d' 1)/$(printf '%0100d' 2)/$(printf '%0100d' 3)
  mkdir -p "$game"
  cd "$game"
  start
  key alt+f
  for _ in $(seq 1 100); do
    "$loader" "$winbin/boxtext.exe" "$title" >box.txt 2>>setup.err && break
    sleep 0.2
  done
  tr -d '\r' <box.txt >box.lf
  echo "--- the error box"
  cat box.lf
  grep -qxF 'C:\windows\kvn.ini' box.lf || { cat box.lf >&2; fail "the box does not name the file"; }
  grep -qF "this is the Windows folder, not the game's folder: Wine starts programs here" box.lf ||
    { cat box.lf >&2; fail "the box does not say why"; }
  grep -qxF 'Nothing there was changed.' box.lf || { cat box.lf >&2; fail "the box does not say what is left"; }
  key Return # the box's OK
  kill -0 "$pid" 2>/dev/null || fail "the dialog ended with the error"
  [ ! -e "$WINEPREFIX/drive_c/windows/kvn.ini" ] || fail "kvn.ini was written in C:\windows"
  [ ! -e kvn.ini ] || fail "a kvn.ini appeared in the game's folder"
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  key alt+a
  ended
  ;;

close)
  # Closed through the window manager: nothing written, status 0.
  printf 'old' > kvn.ini
  watch_modes
  start
  "$bin/xclose" "$id"
  ended
  expect_file old
  desktop_back
  ;;

SIGKILL)
  # Killed while a test holds 640 x 480: the desktop's mode comes back all the same.
  watch_modes
  launch
  kill_during_test own_guard_runs
  [ ! -f kvn.ini ] || fail "kvn.ini written"
  ;;

shared-tmp)
  # Without a runtime folder, another user's file in /tmp under the name the cross-prefix lock
  # once had, held locked, delays neither the tests nor the guard's reset after a kill; a link
  # there is not followed: nothing is made where it points.
  unset XDG_RUNTIME_DIR
  planted=/tmp/.korvane-setup-display-tests-${DISPLAY//[^a-zA-Z0-9.-]/_}
  rm -f "$planted"
  as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  "${as_other[@]}" /usr/bin/python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a+")
fcntl.lockf(f, fcntl.LOCK_EX, 1, 0)
print("held", flush=True)
time.sleep(300)' "$planted" > holder.out & pids+=($!)
  holder=$!
  for _ in $(seq 1 50); do grep -q held holder.out && break; sleep 0.1; done
  grep -q held holder.out || fail "the other user holds no lock"
  watch_modes
  launch
  kill_during_test
  kill -9 "$holder" 2>/dev/null || true
  rm -f "$planted"
  "${as_other[@]}" ln -s "$work/victim" "$planted"
  start
  key alt+a
  ended
  [ ! -e "$work/victim" ] || fail "the link in /tmp was followed"
  rm -f "$planted"
  desktop_back
  ;;

long-path)
  # The program in a folder whose path is longer than 260 characters: its guard runs all the
  # same (from the temporary folder), and gives the desktop back after SIGKILL.
  deep=$work/$(printf 'a%.0s' $(seq 1 120))/$(printf 'b%.0s' $(seq 1 120))/game
  mkdir -p "$deep"
  cp "$winbin/setup.exe" "$deep/"
  watch_modes
  launch "$deep/setup.exe"
  kill_during_test own_guard_runs
  ;;

full-temp)
  # The same from a full temporary folder: the guard's program goes to another folder of the
  # user's, and gives the desktop back after SIGKILL.
  deep=$work/$(printf 'a%.0s' $(seq 1 120))/$(printf 'b%.0s' $(seq 1 120))/game
  mkdir -p "$deep"
  cp "$winbin/setup.exe" "$deep/"
  temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp # the prefix's TEMP
  mkdir -p "$temp"
  mount -t tmpfs -o size=64k kvn-full-temp "$temp" 2>/dev/null || { echo "SKIPPED: cannot mount"; exit 77; }
  unmount_temp() { umount "$temp" 2>/dev/null || true; }
  trap 'unmount_temp; cleanup' EXIT
  dd if=/dev/zero of="$temp/filler" bs=4k 2>/dev/null || true
  ! printf x > "$temp/probe" 2>/dev/null || fail "the temporary folder is not full"
  watch_modes
  launch "$deep/setup.exe"
  kill_during_test own_guard_runs
  ;;

no-guard)
  # Nowhere to write the guard's program (a full temporary folder and application data folder,
  # the user's Unix folders unusable) and the program's own path too long for Wine to start it
  # from: the dialog says in one line on stderr that the guard cannot be started and what that
  # risks, and goes on as ever.
  deep=$work/$(printf 'a%.0s' $(seq 1 120))/$(printf 'b%.0s' $(seq 1 120))/game
  mkdir -p "$deep"
  cp "$winbin/setup.exe" "$deep/"
  user=$WINEPREFIX/drive_c/users/$(id -un)
  full=()
  unmount_full() { local f; for f in "${full[@]}"; do umount "$f" 2>/dev/null || true; done; }
  trap 'unmount_full; cleanup' EXIT
  for folder in "$user/Temp" "$user/AppData/Local"; do
    mkdir -p "$folder"
    mount -t tmpfs -o size=64k kvn-full "$folder" 2>/dev/null || { echo "SKIPPED: cannot mount"; exit 77; }
    full+=("$folder")
    dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
  done
  mkdir -p "$HOME/.cache"
  rm -rf "$XDG_RUNTIME_DIR/korvane-setup" "$HOME/.cache/korvane-setup"
  : > "$XDG_RUNTIME_DIR/korvane-setup"
  : > "$HOME/.cache/korvane-setup"
  watch_modes
  start "$deep/setup.exe"
  said=$(grep -a 'the display mode guard cannot be started' setup.err || true)
  [ "$(echo "$said" | grep -c .)" = 1 ] || fail "not one line about the guard on stderr: $said"
  case $said in
    "Korvane Setup: the display mode guard cannot be started (CreateProcess: error "*"); should the program be killed during a display test, the screen may stay in the game's mode"*) ;;
    *) fail "the line about the guard says: $said" ;;
  esac
  [ -z "$(guard_pids)" ] || fail "a guard runs"
  key alt+a
  ended
  desktop_back
  ;;

guard-killed)
  # The guard is killed first (as "kill every setup.exe" would), then the dialog during its next
  # test: the dialog has started another guard, which gives the desktop back.
  watch_modes
  launch
  catch_test
  guard=$(guard_pids)
  [ -n "$guard" ] || fail "no guard while a test holds the screen"
  kill -9 $guard
  first=$(switches)
  kill -CONT "$pid"
  catch_test "$first"
  again=$(guard_pids)
  [ -n "$again" ] && [ "$again" != "$guard" ] || fail "no new guard after the first was killed"
  kill -9 "$pid"
  desktop_back
  ;;

kept-mode-taken)
  # Wine keeps 640 x 480 as the desktop's mode (what its reset puts back), as Wine 8 now and
  # then makes it when a program that changed the display settings ends while a test holds
  # 640 x 480: each test's own reset then leaves the screen switched. The dialog puts back the
  # mode it found after each test, and mends what Wine keeps.
  watch_modes
  "$loader" "$winbin/modeset.exe" --keep 640 480 >keep.out 2>>setup.err & keeper=$!
  pids+=($keeper)
  for _ in $(seq 1 100); do grep -q switched keep.out 2>/dev/null && break; sleep 0.1; done
  grep -q switched keep.out || fail "the kept mode could not be changed: $(cat keep.out)"
  start
  desktop_back
  expect_startup_switches
  "$loader" "$winbin/modeset.exe" --show | tr -d '\r' > kept.txt
  grep -q "registry $desktop\$" kept.txt || fail "Wine keeps another desktop mode: $(cat kept.txt)"
  key alt+a
  ended
  desktop_back
  ;;

panning)
  # A desktop that pans 1024 x 768 over 1280 x 960: Wine reads the whole panned area as the
  # mode, which it cannot set. The display gets the largest mode that fits back (Windows'
  # display settings have no panning), after the start-up's tests and after SIGKILL.
  xrandr --output DUMMY0 --mode $desktop --panning 1280x960
  watch_modes 1280x960
  # Before the kill, the panning again: the guard gives the fitting mode back.
  tests_then_kill xrandr --output DUMMY0 --mode $desktop --panning 1280x960
  ;;

desktop-changed)
  # The player changes the desktop to 800 x 600 while the prefix's Wine session runs (it started
  # at 1024 x 768): the tests give 800 x 600 back, and so does the guard after SIGKILL.
  "$wineserver" -p
  "$loader" "$winbin/modeset.exe" --show >/dev/null 2>>setup.err
  xrandr -s 800x600
  desktop=800x600
  watch_modes
  tests_then_kill
  ;;

two-copies)
  # A second copy started during the first's start-up tests, and another once its dialog is
  # shown: each ends at once with status 0 and tests nothing; the first copy goes on as alone.
  watch_modes
  launch
  first=$pid
  for _ in $(seq 1 1500); do [ "$(switches)" -ge 1 ] && break; sleep 0.02; done
  for when in during-tests dialog-shown; do
    if [ $when = dialog-shown ]; then pid=$first; await_dialog; fi
    "$loader" "$winbin/setup.exe" >second.out 2>>setup.err & second=$!
    pids+=($second)
    ended_as "$second" "the second copy ($when)"
  done
  expect_startup_switches # the first copy's
  key alt+a
  ended
  desktop_back
  ;;

second-to-front)
  # A second copy started while the first's dialog is minimised by the window manager, and
  # while another window covers it: the first's dialog comes back and is the active window each
  # time, and the second ends with status 0.
  watch_modes
  start
  first=$pid
  "$bin/xwindow_actor" show Cover 1000 700 0 > /dev/null & pids+=($!)
  cover=$(window Cover 5) || fail "no covering window"
  for how in minimised covered; do
    if [ $how = minimised ]; then
      xdotool windowminimize --sync "$id"
    else
      xdotool windowactivate --sync "$cover"
    fi
    "$loader" "$winbin/setup.exe" >second.out 2>>setup.err & second=$!
    pids+=($second)
    ended_as "$second" "the second copy ($how)"
    for _ in $(seq 1 50); do
      [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && xwininfo -id "$id" | grep -q IsViewable && break
      sleep 0.1
    done
    xwininfo -id "$id" | grep -q IsViewable || fail "the first copy's dialog stays hidden ($how)"
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] || fail "the first copy's dialog is not in front ($how)"
  done
  pid=$first
  key alt+a
  ended
  desktop_back
  ;;

two-prefixes)
  # A copy in another prefix (a Wine session of its own, which sees nothing of this one's) is
  # started while this prefix's copy is held inside a test at 640 x 480. It waits for that
  # copy's tests rather than record 640 x 480 as the desktop's mode: the two copies' tests do
  # not overlap (3 switches each, every one from the desktop's mode), both dialogs come up, and
  # the desktop is back when both have ended.
  # The other prefix is a copy too: a folder of its own is a Wine session of its own, and what
  # the copies have alike (the registry's machine identifiers) is not how the copies find each
  # other: they meet at a lock on the Unix side.
  other=$work/other-prefix
  new_prefix "$other"
  watch_modes
  launch
  first=$pid
  catch_test
  WINEPREFIX=$other "$loader" "$winbin/setup.exe" >second.out 2>>setup.err & second=$!
  pids+=($second)
  sleep 5 # the other copy's start-up reaches its tests meanwhile
  kill -CONT "$first"
  await_dialog
  for _ in $(seq 1 120); do
    WINEPREFIX=$other "$loader" "$winbin/listdump.exe" "$title" 2>>setup.err | tr -d '\r' > lists.other || true
    grep -qx 'list 5 selected 0' lists.other && break
    sleep 0.5
  done
  grep -qx 'list 5 selected 0' lists.other || fail "the other prefix's dialog did not finish its start-up"
  expect_startup_switches 2
  for w in $(xdotool search --onlyvisible --name "^$title\$"); do "$bin/xclose" "$w"; done
  ended
  ended_as "$second" "the other prefix's copy"
  desktop_back
  sleep 3 # the guards' time to act, were they to
  [ "$(screen_now)" = $desktop ] || fail "the desktop was changed to $(screen_now) after both ended"
  ;;

other-program)
  # Another full-screen program holds 640 x 480 when the dialog ends: the guard leaves its mode
  # alone, since the dialog had given the desktop back.
  watch_modes
  start
  "$loader" "$winbin/modeset.exe" 640 480 >modeset.out 2>>setup.err & holder=$!
  pids+=($holder)
  for _ in $(seq 1 100); do grep -q switched modeset.out 2>/dev/null && break; sleep 0.1; done
  grep -q switched modeset.out || fail "the other program could not switch: $(cat modeset.out)"
  "$bin/xclose" "$id"
  ended
  sleep 3 # the guard's time to act, were it to
  [ "$(screen_now)" = 640x480 ] || fail "the other program's mode was pulled back to $(screen_now)"
  [ -z "$(guard_pids)" ] || fail "the guard is still running"
  ;;

mode-guard-windows)
  # The guard's driver enumeration, with Wine's DirectDraw taking a hidden and a shown window
  # for its tests: never over the desktop while hidden, both back as they were.
  watch_modes
  "$loader" "$winbin/mode_guard_win32_test.exe" >gtest.out 2>>setup.err ||
    { tr -d '\r' < gtest.out >&2; fail "the mode guard's window tests failed"; }
  tr -d '\r' < gtest.out | grep -E '^\[ *(OK|PASSED) *\]'
  desktop_back
  ;;

repick)
  # The display driver picked again in the open dialog tests it again (its 16- and 32-bit
  # modes): whenever the screen is at the desktop's mode, the dialog is where and as it was
  # (sampled until the tests are over), and it is drawn as before afterwards, also once it has
  # been covered and uncovered.
  watch_modes
  start
  expect_drawn
  expect_drawn_uncovered
  own=$(shown_geometry "$id")
  [ -n "$own" ] || fail "the dialog is not on the screen"
  tested=$(switches)
  : > seen.log
  "$loader" "$winbin/listdump.exe" "$title" --pick 1 0 2>>setup.err || fail "listdump could not pick"
  quiet=0
  for _ in $(seq 1 1500); do
    before=$(root_size)
    for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
      geometry=$(shown_geometry "$w")
      [ -n "$geometry" ] || continue
      [ "$before" = $desktop ] && [ "$(root_size)" = $desktop ] || continue
      echo "$(switches) $geometry" >> seen.log
      # Where Wine draws the dialog's frame itself for a moment, its X window is the frame.
      in_place "$geometry" "$own" ||
        fail "the dialog was on the desktop at $geometry (its own: $own) after $(( $(switches) - tested )) of the re-pick's tests"
    done
    if [ $(( $(switches) - tested )) -ge 1 ] && [ "$(root_size)" = $desktop ]; then
      quiet=$((quiet + 1))
      [ $quiet -ge 100 ] && break # a second and more at the desktop's mode since a test
    else
      quiet=0
    fi
    kill -0 "$pid" 2>/dev/null || fail "setup.exe ended during the re-pick"
    sleep 0.01
  done
  n=$(( $(switches) - tested ))
  [ "$n" -ge 1 ] && [ "$n" -le 2 ] || fail "$n switches to 640 x 480 for the re-pick: its two tests make 2"
  echo "re-pick: $n switches, $(wc -l < seen.log) samples of the dialog at the desktop's mode, all at $own"
  desktop_back
  # The tests found both modes again.
  "$loader" "$winbin/listdump.exe" "$title" 2>>setup.err | tr -d '\r' > lists.txt || fail "listdump failed"
  diff -u <(printf '%s\n' "list 4 selected 0" "  640x480x16" "  640x480x32") \
    <(sed -n '/^list 4 /,/^list 5 /p' lists.txt | sed '$d') >&2 || fail "the re-pick's video modes differ"
  expect_drawn
  expect_drawn_uncovered
  key alt+a
  ended
  desktop_back
  ;;

soak-*)
  # Ordinary runs while both cores are busy: the dialog is never on the desktop before it is
  # shown at its size after the start-up's three tests, and every run ends with the desktop
  # back. One prefix, its Wine session kept between runs, as a player's.
  runs=${case#soak-}
  busy
  "$wineserver" -p
  for run in $(seq 1 "$runs"); do
    rm -f modes.log
    watch_modes
    watcher=${pids[-1]}
    launch
    sample_until_shown
    await_dialog
    key alt+a
    ended
    desktop_back
    no_test_after_dialog
    kill "$watcher" 2>/dev/null || true # this run's RandR record
    wait "$watcher" 2>/dev/null || true
    forget "$watcher"
    echo "run $run of $runs: $(grep -c ' 434x326 ' seen.log) samples of the shown dialog, $(grep -vc ' 434x326 ' seen.log) of a window at another size for less than a second$(grep -v ' 434x326 ' seen.log | awk '{ print " " $2 }' | sort -u | tr -d '\n'), $(wc -l < test-screens.log) of a test screen in its mode"
  done
  ;;

xvfb)
  # No mode switch on a bare X server: no display listed, the dialog works all the same.
  printf 'old' > kvn.ini
  start
  grep -qx 'list 1 selected -1 disabled' lists.txt || fail "a display is listed"
  grep -qx 'list 4 selected -1' lists.txt || fail "a video mode is listed"
  key alt+a
  ended
  expect_file old
  ;;

zip-game-folder)
  # The download unpacked straight into a game folder that holds the game's files (its own
  # README.txt and LICENSE.txt among them), with this build's programs as the zip's 64-bit half
  # (the 32-bit one cannot run on a 64-bit Wine). setup64.exe started there from a terminal as a
  # player does (cd, wine setup64.exe): "&Fertig" writes kvn.ini in the game's folder and nowhere
  # else. Started as the file managers start a program (wine start /unix PATH) from another
  # folder: Wine runs it in its own folder, and kvn.ini lands there too. The renamed device
  # report starts its guard, a copy of itself, under its own name. The game's files stay as
  # they were. (The case's own files stay in its work folder.)
  game=$work/games/Korvane
  mkdir -p "$game/data" "$work/elsewhere"
  printf 'Korvane\r\n' > "$game/README.txt"
  printf 'the game licence\r\n' > "$game/LICENSE.txt"
  cp "$winbin/listdump.exe" "$game/kvn.exe" # a program of the game's
  printf 'level' > "$game/data/level1.dat"
  unpacked='setup-LICENSE.txt setup-README.txt setup-probe64.exe setup64.exe'
  game_files() { # the game's own files and their sums
    (cd "$game" && find . -type f ! -name kvn.ini -exec sha256sum {} + | LC_ALL=C sort) |
      grep -vE "  \./(${unpacked// /|})\$"
  }
  game_files > game.before
  download=$("$src/scripts/make-windows-zip.sh" - "$winbin" "$work/download")
  (cd "$game" && unzip -q -o "$download") || fail "the zip did not unpack"
  diff <(printf '%s\n' $unpacked) <(unzip -Z1 "$download" | LC_ALL=C sort) >&2 ||
    fail "the zip holds other entries (< expected, > held)"
  diff game.before <(game_files) >&2 || fail "unpacking the zip changed the game's files"
  kvn_inis() { find "$work" "$HOME" -name kvn.ini | LC_ALL=C sort; }

  watch_modes
  (cd "$game" && exec "$loader" setup64.exe) >setup.out 2>setup.err & pid=$!
  pids+=($pid)
  await_dialog
  own_guard_runs
  key alt+f
  ended
  [ "$(kvn_inis)" = "$game/kvn.ini" ] || fail "kvn.ini written to: $(kvn_inis | tr '\n' ' ')"
  saved=$'Display driver = DirectDraw HAL\r\nVideo mode = 640x480x16\r\nSound driver = '"$(wine_default_sound)"$'\r\nSampling rate = 44100\r\nAnimation quality = High'
  (cd "$game" && expect_file "$saved")
  rm "$game/kvn.ini"

  # As a file manager starts it.
  (cd "$work/elsewhere" && exec "$loader" start /unix "$game/setup64.exe") >>setup.out 2>>setup.err &
  pid=$!
  pids+=($pid)
  await_dialog
  key alt+f
  for _ in $(seq 1 300); do
    [ -n "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] || break
    sleep 0.1
  done
  [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] ||
    fail "the dialog started by wine start did not end"
  ended_as "$pid" "wine start"
  for _ in $(seq 1 100); do
    [ -z "$(kvn_inis)" ] || break
    sleep 0.1
  done
  [ "$(kvn_inis)" = "$game/kvn.ini" ] ||
    fail "started by wine start, kvn.ini was written to: $(kvn_inis | tr '\n' ' ')"
  rm "$game/kvn.ini"

  status=0
  (cd "$game" && "$loader" setup-probe64.exe) >report.txt 2>>setup.err || status=$?
  [ "$status" = 0 ] || fail "setup-probe64.exe ended with status $status"
  [ "$(verdict)" = '     Setup lists it with video modes: 640x480x16 640x480x32' ] ||
    fail "setup-probe64.exe does not list DirectDraw HAL with both modes"
  ! grep -q 'display mode guard' report.txt || fail "setup-probe64.exe could not start its guard"
  [ -z "$(kvn_inis)" ] || fail "setup-probe64.exe wrote $(kvn_inis)"
  diff game.before <(game_files) >&2 || fail "the game's files changed"
  desktop_back
  ;;

write)
  # setup-probe.exe --write writes exactly the bytes the dialog writes for the same picks, the
  # kitchen sink as code page 1252's 0xFC although its name is typed in UTF-8; what it prints
  # is UTF-8 text, in a pipe and on a terminal; a refused choice leaves kvn.ini untouched.
  kitchen_typed=$'Lautsprecher K\xc3\xbcche [B2]'
  saved=$'Display driver = DirectDraw HAL\r\nVideo mode = 640x480x32\r\nSound driver = '"$kitchen"$'\r\nSampling rate = 11025\r\nAnimation quality = Low '
  rows=(
    "none|kitchen Tab Tab Down|--sound|$kitchen_typed|--rate|22050"
    "saved|Tab End|--sound|Kein sound"
    "saved|Tab Tab Tab Tab Tab Up Tab Down|--mode|640x480x16|--video|low"
  )
  watch_modes
  for row in "${rows[@]}"; do
    IFS='|' read -r -a fields <<< "$row"
    rm -f kvn.ini
    [ "${fields[0]}" = saved ] && printf '%s' "$saved" > kvn.ini
    start
    keys=${fields[1]}
    if [ "${keys%% *}" = kitchen ]; then # Wine lists the sinks in no fixed order
      index=$(sed -n '/^list 2 /,/^list 3 /p' lists.txt | grep -nxF "  Lautsprecher K\xFCche [B2]" | cut -d: -f1)
      "$loader" "$winbin/listdump.exe" "$title" --pick 2 $((index - 2)) 2>>setup.err || fail "listdump could not pick"
      keys=${keys#kitchen }
    fi
    # shellcheck disable=SC2086 # the keys are words
    key $keys
    key alt+f
    ended
    mv kvn.ini by-dialog.ini
    [ "${fields[0]}" = saved ] && printf '%s' "$saved" > kvn.ini
    status=0
    "$loader" "$winbin/setup-probe.exe" --write "${fields[@]:2}" > tool.out 2>>setup.err < /dev/null || status=$?
    [ $status = 0 ] || fail "setup-probe.exe --write ${fields[*]:2} ended with status $status"
    cmp kvn.ini by-dialog.ini || { od -c by-dialog.ini >&2; od -c kvn.ini >&2; fail "row $row: the bytes differ"; }
  done
  rm kvn.ini
  "$loader" "$winbin/setup-probe.exe" --write --sound "$kitchen_typed" > tool.out 2>>setup.err < /dev/null ||
    fail "setup-probe.exe --write --sound ended with $?"
  LC_ALL=C grep -qF "Sound driver = $kitchen"$'\r' kvn.ini || { od -c kvn.ini >&2; fail "kvn.ini lacks the kitchen in code page 1252"; }
  # Readable where it is read: UTF-8 in a pipe, grep takes it for text.
  grep -xF "Sound driver = $kitchen_typed" tool.out > found.txt || { od -c tool.out >&2; fail "the saved lines are not printed in UTF-8"; }
  ! grep -q '^Binary' found.txt || fail "grep calls the output binary"
  # ... and on a terminal.
  python3 "$support/answer_pty.py" terminal.txt "" "$loader" "$winbin/setup-probe.exe" --write --dry-run \
    --sound "$kitchen_typed" 2>>setup.err || fail "setup-probe.exe on a terminal ended with $?"
  grep -qF "Sound driver = $kitchen_typed" terminal.txt || { od -c terminal.txt >&2; fail "the terminal does not show the kitchen in UTF-8"; }
  # Refused: not in the list, or a sound quality with no sound. kvn.ini is not even rewritten.
  printf '%s' "$saved" > kvn.ini
  before=$(stat -c '%i %Y %y' kvn.ini)
  for refused in "--sound|Lautsprecher Kueche [B2]|\"$kitchen_typed\"" \
                 "--sound|Kein sound|--rate|22050|cannot be chosen while \"Kein sound\""; do
    IFS='|' read -r -a fields <<< "$refused"
    status=0
    "$loader" "$winbin/setup-probe.exe" --write "${fields[@]:0:${#fields[@]}-1}" > tool.out 2> refused.err < /dev/null || status=$?
    [ $status = 3 ] || { cat refused.err >&2; fail "refused with status $status, not 3"; }
    grep -qF "${fields[-1]}" refused.err || { cat refused.err >&2; fail "the message lacks: ${fields[-1]}"; }
    cmp -s kvn.ini <(printf '%s' "$saved") && [ "$(stat -c '%i %Y %y' kvn.ini)" = "$before" ] ||
      fail "a refused choice touched kvn.ini"
  done
  desktop_back
  ;;

report)
  # The device report runs the dialog's probe on Wine's driver: listed with both modes, each
  # probe a switch to 640 x 480 and back; the sound devices' names as DirectSound gives them.
  watch_modes
  status=0
  "$loader" "$winbin/setup-probe.exe" >report.txt 2>setup.err || status=$?
  [ "$status" = 0 ] || fail "setup-probe.exe ended with status $status"
  # (One switch where Wine keeps the first probe's mode for the second, as in the start-up.)
  tested=$(switches)
  [ "$tested" -ge 1 ] && [ "$tested" -le 2 ] ||
    fail "$tested switches to 640 x 480; one for each probe makes 2"
  desktop_back
  ! grep -q $'\r' report.txt || fail "the report has CR bytes: standard output is not binary"
  grep -Eq '^Wine:      [0-9]' report.txt || fail "no Wine version in the header"
  [ "$(verdict)" = '     Setup lists it with video modes: 640x480x16 640x480x32' ] ||
    fail "DirectDraw HAL is not listed with both modes"
  grep -Eqx ' +SetDisplayMode\(640, 480, 16\) +DD_OK' report.txt || fail "no successful switch in the steps"
  LC_ALL=C grep -qF "  - \"$kitchen\"  GUID {" report.txt ||
    fail "the kitchen sink is not in the report in code page 1252"
  listed=no
  for default in "${wine_default_sounds[@]}"; do
    LC_ALL=C grep -qxF "  Setup lists: \"$default\", \"Studio Monitors\", \"$kitchen\", \"Kein sound\"" report.txt &&
      listed=yes
  done
  [ $listed = yes ] || fail "Setup's sound list differs"
  # Without the tests: the same drivers, no switch.
  "$loader" "$winbin/setup-probe.exe" --no-switch >report.txt 2>>setup.err || fail "--no-switch failed"
  [ "$(switches)" = "$tested" ] || fail "--no-switch switched the screen"
  [ "$(verdict)" = '     Not tested (--no-switch)' ] || fail "--no-switch does not say the driver was not tested"
  ;;

report-xvfb)
  # No mode switch on a bare X server: the report names the step that fails and its result.
  status=0
  "$loader" "$winbin/setup-probe.exe" >report.txt 2>setup.err || status=$?
  [ "$status" = 0 ] || fail "setup-probe.exe ended with status $status"
  [ "$(verdict)" = '     Setup does not list it: the 640x480x16 probe fails (SetDisplayMode: DDERR_UNSUPPORTED)' ] ||
    fail "the report does not say why the driver is not listed"
  status=0
  "$loader" "$winbin/setup-probe.exe" --no-such-option >report.txt 2>>setup.err || status=$?
  [ "$status" = 2 ] && [ ! -s report.txt ] || fail "an unknown option gave status $status and a report"
  ;;

*)
  echo "wine_e2e.sh: unknown case $case" >&2
  exit 2
  ;;
esac
echo "PASS (wine $case)"
