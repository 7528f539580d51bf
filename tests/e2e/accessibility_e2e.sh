#!/usr/bin/env bash
# The dialog read through AT-SPI, as a screen reader reads it: on its own virtual X display and
# session bus, a client lists the window, each list (name, description, label, entry as text,
# enabled and focused) and each button (name, shortcut), and follows the focus as keys are pressed.
#   accessibility_e2e.sh CASE SETUP-SIMULATED FIXTURES EXPECTED-DIR
set -euo pipefail
case=$1 simulated=$2 fixtures=$3 expected=$4
here=$(dirname "$(realpath "$0")")

if [ -z "${KVN_E2E_INNER:-}" ]; then
  export KVN_E2E_INNER=1
  exec "$here/../support/with-xvfb.sh" "-screen 0 1024x768x24" "$here/../support/with-atspi.sh" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
unset XAUTHORITY # the test server takes local clients without authorisation
client="$here/atspi_client.py"

fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# Shows the dialog and gives its window the keyboard focus, as a window manager would.
open_dialog() {
  "$simulated" --devices "$fixtures/$1" & pid=$!
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name '^Korvane Setup program$' 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no dialog"
  xdotool windowfocus --sync "$id"
  window=$id
}

press() { xdotool key --clearmodifiers --window "$window" "$@"; }

# The tree as the client reads it, against the expected one.
check_tree() {
  "$client" tree > tree.txt || fail "the client could not read the dialog"
  echo "--- the tree as read ($1):"; cat tree.txt
  diff -u "$expected/$1" tree.txt || fail "the tree differs from $1"
}

# Ends the dialog with "&Abbrechen"; it must end with status 0.
cancel() {
  press alt+a
  local status=0
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running after Alt+A"
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "exit status $status"
}

case $case in
saved-choices)
  printf 'Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\nSound driver = SB Audigy Audio [DC00]\r\nSampling rate = 22050\r\nAnimation quality = High' > kvn.ini
  open_dialog two-drivers-three-sound.json
  check_tree saved-choices.txt
  # The focus follows the keys, the video mode list only after the two buttons.
  press Tab
  "$client" focused "Soundkarten" || fail "Tab did not reach the sound devices"
  press Tab Tab Tab Tab
  "$client" focused "Grafikmodus" || fail "Tab from Abbrechen did not reach the video modes"
  # A pick from the keyboard is what the client then reads as the entry.
  press Up
  "$client" tree > after.txt
  grep -qx '  combo box "Grafikmodus" description "" labelled-by "Grafikmodus" value "640x480x16" language "de" \[enabled focused\]' after.txt ||
    fail "after Up: $(grep Grafikmodus after.txt)"
  cancel
  ;;
no-devices)
  # Without drivers and sound the first three lists are disabled and the focus starts on "Fertig".
  open_dialog no-3d-no-sound.json
  check_tree no-devices.txt
  cancel
  ;;
*) fail "unknown case" ;;
esac
echo "ok ($case)"
