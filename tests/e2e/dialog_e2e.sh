#!/usr/bin/env bash
# One end-to-end case of the dialog as a process on its own virtual X display.
#   dialog_e2e.sh CASE SETUP-SIMULATED SETUP XCLOSE FIXTURES
set -euo pipefail
case=$1 simulated=$2 product=$3 xclose=$4 fixtures=$5

if [ -z "${KVN_E2E_INNER:-}" ]; then
  export KVN_E2E_INNER=1
  exec "$(dirname "$0")/../support/with-xvfb.sh" "-screen 0 1024x768x24" "$0" "$@"
fi

support=$(cd "$(dirname "$0")/../support" && pwd)
work=$(mktemp -d) copies=$(mktemp -d)
chmod 755 "$work" "$copies"
trap 'rm -rf "$work" "$copies"' EXIT
cd "$work"
export XDG_RUNTIME_DIR="$work/.run"; mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XAUTHORITY # the test server takes local clients without authorisation

fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# shellcheck source=../support/xwindow.sh
. "$support/xwindow.sh"

# Waits for the process to end and checks that its exit status is 0.
finish() {
  local pid=$1 status=0
  if ! ended_within "$pid" 10; then kill "$pid"; wait "$pid" 2>/dev/null || true; fail "still running"; fi
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "exit status $status"
}

# Presses "Fertig" on a save that must fail: the error box comes, the dialog stays through it,
# then "Abbrechen" ends it.
save_fails_then_cancel() { # window-id pid
  local id=$1 pid=$2 box=""
  press "$id" alt+f
  for _ in $(seq 1 50); do
    box=$(xdotool search --onlyvisible --name "^Korvane Setup program\$" | grep -v "^$id\$" | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no error box"
  kill -0 "$pid" || fail "the dialog ended"
  press "$box" Return
  sleep 0.3
  kill -0 "$pid" || fail "the dialog ended after the error box"
  press "$id" alt+a
  finish "$pid"
}

# Runs the simulated dialog as the unprivileged player `nobody`. The build and the fixtures
# may sit where only root can read (a clone in root's mode-700 home): the player runs copies
# of the program and the fixture from a folder they can read.
run_as_player() { # fixture
  cp "$simulated" "$copies/setup-simulated"
  cp "$1" "$copies/devices.json"
  chmod 755 "$copies/setup-simulated"; chmod 644 "$copies/devices.json"
  chown nobody "$XDG_RUNTIME_DIR"
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$copies/setup-simulated" --devices "$copies/devices.json" &
}

press() { # window-id keys...
  local id=$1; shift
  xdotool windowfocus --sync "$id"
  xdotool key --clearmodifiers "$@"
}

saved=$(printf 'Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\nSound driver = SB Audigy Audio [DC00]\r\nSampling rate = 22050\r\nAnimation quality = High')
# The same with the sound quality changed to "Niedrig".
changed=$(printf 'Display driver = Riva TNT2 Ultra\r\nVideo mode = 640x480x32\r\nSound driver = SB Audigy Audio [DC00]\r\nSampling rate = 11025\r\nAnimation quality = High')
devices="$fixtures/two-drivers-three-sound.json"

case $case in
fertig)
  # Saved choices are preselected; change the sound quality to "Niedrig" and finish.
  printf '%s' "$saved" > kvn.ini
  "$simulated" --devices "$devices" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  press "$id" Tab Tab Down alt+f   # focus: drivers -> sound devices -> sound quality
  finish $pid
  cmp <(printf '%s' "$changed") kvn.ini || fail "kvn.ini differs: $(od -c kvn.ini | head -20)"
  ;;
abbrechen)
  printf '%s' "$saved" > kvn.ini; chmod 444 kvn.ini; before=$(stat -c '%Y %a %i' kvn.ini)
  "$simulated" --devices "$devices" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  press "$id" Down alt+a
  finish $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  [ "$(stat -c '%Y %a %i' kvn.ini)" = "$before" ] || fail "kvn.ini touched"
  ;;
close)
  printf '%s' "$saved" > kvn.ini
  "$simulated" --devices "$devices" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  "$xclose" "$id"
  finish $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  ;;
close-creates-nothing)
  "$simulated" --devices "$fixtures/no-3d-no-sound.json" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  "$xclose" "$id"
  finish $pid
  [ -z "$(ls -A)" ] || [ "$(ls -A)" = ".run" ] || fail "files left: $(ls -A)"
  ;;
save-fails-then-cancel)
  # As an unprivileged player in a folder they cannot write: the save fails, the player is
  # told why, and the dialog stays open; cancelling then leaves the old file as it was.
  printf '%s' "$saved" > kvn.ini; chmod 644 kvn.ini; chmod 555 "$work"
  run_as_player "$devices"; pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  save_fails_then_cancel "$id" $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  ;;
unwritable-folder-saves)
  # A game installed by root with kvn.ini made writable for players: the player cannot create
  # files in the folder, so the file itself is rewritten, keeping its inode, mode and owner.
  printf '%s' "$saved" > kvn.ini; chmod 666 kvn.ini; chmod 555 "$work"
  before=$(stat -c '%i %a %U' kvn.ini)
  run_as_player "$devices"; pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  press "$id" Tab Tab Down alt+f
  finish $pid
  cmp <(printf '%s' "$changed") kvn.ini || fail "kvn.ini differs: $(od -c kvn.ini | head -20)"
  [ "$(stat -c '%i %a %U' kvn.ini)" = "$before" ] || fail "kvn.ini replaced: $(stat -c '%i %a %U' kvn.ini)"
  ;;
file-size-limit)
  # Under a 64-byte file size limit the dialog starts, the save fails with an error box and
  # the dialog stays; kvn.ini is whole and no temporary file is left.
  printf '%s' "$saved" > kvn.ini
  prlimit --fsize=64 "$simulated" --devices "$devices" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  save_fails_then_cancel "$id" $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  ! ls -A | grep -q '^\.kvn\.ini\.' || fail "temporary file left: $(ls -A)"
  ;;
product-cancel)
  printf '%s' "$saved" > kvn.ini
  "$product" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  press "$id" alt+a
  finish $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  ;;
product-file-size-limit)
  # The real start-up, sound library included, under a file size limit well below its
  # shared-memory set-up.
  printf '%s' "$saved" > kvn.ini
  prlimit --fsize=65536 "$product" & pid=$!
  id=$(window "Korvane Setup program") || fail "no dialog"
  press "$id" alt+a
  finish $pid
  cmp <(printf '%s' "$saved") kvn.ini || fail "kvn.ini changed"
  ;;
product-home-choose)
  # Started in the home folder with no folder given: the game's folder is asked for before the
  # dialog is made or the display helper starts; the folder chosen gets kvn.ini, home none.
  export HOME="$work/home"; mkdir "$HOME" game
  (cd "$HOME" && exec "$product") & pid=$!
  # ("ä" as any bytes: xdotool matches the title in the locale's encoding, and C has no ä)
  asked='Spielordner von Korvane w.*hlen \(kvn\.ini wird dort gespeichert\)'
  chooser=$(window "$asked") || fail "no folder choice"
  [ -z "$(xdotool search --name '^Korvane Setup program$' 2>/dev/null)" ] ||
    fail "the dialog is made while the folder is asked for"
  [ -z "$(ps -o pid= --ppid $pid)" ] || fail "a helper runs while the folder is asked for"
  xdotool windowfocus --sync "$chooser"
  xdotool type --delay 10 "$work/game"
  xdotool key --clearmodifiers Return
  id=$(window "Korvane Setup program") || fail "no dialog after the folder was chosen"
  press "$id" alt+f
  finish $pid
  [ -f game/kvn.ini ] || fail "no kvn.ini in the folder chosen"
  [ -z "$(find "$HOME" -name kvn.ini)" ] || fail "kvn.ini saved in the home folder"
  ;;
product-answers-without-dialog)
  # On a display: --help, --version and a folder that cannot be used end at once, no window.
  export HOME="$work"
  for args in --help --version missing-folder; do
    status=0
    timeout 10 "$product" "$args" > out.txt 2> err.txt || status=$?
    case $args in
      --help) [ $status = 0 ] && grep -q '^usage: korvane-setup \[FOLDER\]$' out.txt || fail "--help: status $status: $(cat out.txt err.txt)" ;;
      --version) [ $status = 0 ] && grep -q '^korvane-setup (Korvane Setup) ' out.txt || fail "--version: status $status: $(cat out.txt err.txt)" ;;
      *) [ $status = 2 ] && grep -q 'missing-folder' err.txt || fail "$args: status $status: $(cat err.txt)" ;;
    esac
    [ -z "$(xdotool search --name . 2>/dev/null)" ] || fail "$args: a window was made"
  done
  rm out.txt err.txt
  [ -z "$(ls -A | grep -v '^\.run$')" ] || fail "files left: $(ls -A)"
  ;;
*) fail "unknown case" ;;
esac
echo "ok ($case)"
