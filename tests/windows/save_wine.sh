#!/usr/bin/env bash
# The save under Wine as a shell starts it, with what only the Unix side can set up:
#   long-folder  a game folder whose path is too long for a Windows current directory: Wine
#                starts the program in C:\windows; the save must say so and write nothing
#                there (or, should Wine keep the folder, save in it). 258 characters still work.
#   symlink      kvn.ini is a Unix symbolic link, which Wine shows as a plain file: the file it
#                leads to gets the settings, and the link stays.
#   other-owner  a player (nobody) saves in their folder over a kvn.ini of root's that they may
#                not write: the new file replaces it and is theirs (needs root; status 77
#                elsewhere).
# Usage: save_wine.sh CASE BIN_DIR (BIN_DIR holds save_child.exe)
set -euo pipefail
case=$1
bin=$2
run=$(cd "$(dirname "$0")/../support" && pwd)/wine-run.sh
prefix=${KVN_WINEPREFIX:-${TMPDIR:-/tmp}/kvn-wine-tests-$(id -u)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What a save writes, from a save in a plain folder.
mkdir "$work/ref"
(cd "$work/ref" && "$run" "$bin/save_child.exe" save >/dev/null) || fail "the reference save failed"
reference=$work/ref/kvn.ini

# A folder under $work whose Windows path (Z: and the Unix path) has `length` characters.
folder_of_length() {
  local length=$1 dir=$work/long
  while [ $((${#dir} + 2 + 101)) -lt "$length" ]; do dir=$dir/$(printf '%0100d' 0); done
  local rest=$((length - ${#dir} - 2 - 1))
  dir=$dir/$(printf "%0${rest}d" 0)
  mkdir -p "$dir"
  echo "$dir"
}

case $case in
long-folder)
  windows_file=$prefix/drive_c/windows/kvn.ini
  state() { stat -c '%i %s %Y' "$windows_file" 2>/dev/null || echo absent; }

  dir=$(folder_of_length 258)
  out=$(cd "$dir" && "$run" "$bin/save_child.exe" save 2>&1) || fail "258 characters: $out"
  cmp -s "$dir/kvn.ini" "$reference" || fail "258 characters: kvn.ini is not the saved text"

  dir=$(folder_of_length 300)
  before=$(state)
  status=0
  out=$(cd "$dir" && "$run" "$bin/save_child.exe" save 2>"$work/stderr") || status=$?
  echo "300 characters: status $status: $out"
  grep -a "working directory" "$work/stderr" || true
  [ "$(state)" = "$before" ] && [ ! -e "$windows_file.new" ] || fail "C:\\windows\\kvn.ini was written"
  if [ $status -eq 0 ]; then
    # A Wine that keeps the folder: the file must be there.
    cmp -s "$dir/kvn.ini" "$reference" || fail "saved, but not in the game's folder"
  else
    [ $status -eq 1 ] || fail "status $status"
    # Left::Untouched, and a reason that names the cause.
    case $out in
    "failed 2 this is the Windows folder, not the game's folder: Wine starts programs here when"*"longer than 258 characters"*) ;;
    *) fail "unexpected message: $out" ;;
    esac
    [ ! -e "$dir/kvn.ini" ] || fail "a kvn.ini appeared in the game's folder"
  fi
  ;;
symlink)
  mkdir "$work/game" "$work/data"
  printf 'old settings' >"$work/data/kvn.ini"
  ln -s ../data/kvn.ini "$work/game/kvn.ini"
  out=$(cd "$work/game" && "$run" "$bin/save_child.exe" save 2>&1) || fail "$out"
  [ -L "$work/game/kvn.ini" ] || fail "the link was replaced by a file"
  [ "$(readlink "$work/game/kvn.ini")" = ../data/kvn.ini ] || fail "the link points elsewhere"
  cmp -s "$work/data/kvn.ini" "$reference" || fail "the link's target does not hold the saved text"
  leftovers=$(find "$work/game" "$work/data" -name '.kvn.ini.*')
  [ -z "$leftovers" ] || fail "left behind: $leftovers"
  ;;
other-owner)
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root to save as another user"
    exit 77
  fi
  mkdir "$work/game"
  # Copies the player can reach: the checkout may lie in a home of mode 700.
  cp "$bin/save_child.exe" "$run" "$work/"
  printf 'settings of root' >"$work/game/kvn.ini"
  chmod 644 "$work/game/kvn.ini"
  chown nobody "$work" "$work/game"
  chmod 755 "$work"
  # The player's own prefix, kept between runs like the one of wine-run.sh.
  # (Wine makes a prefix only in a folder of the user's own.)
  player_prefix=${TMPDIR:-/tmp}/kvn-wine-tests-nobody
  mkdir -p "$player_prefix"
  chown nobody "$player_prefix"
  out=$(cd "$work/game" && runuser -u nobody -- env HOME="$work" KVN_WINEPREFIX="$player_prefix" \
    "$work/wine-run.sh" "$work/save_child.exe" save 2>&1) || fail "as nobody: $out"
  cmp -s "$work/game/kvn.ini" "$reference" || fail "kvn.ini does not hold the saved text"
  [ "$(stat -c %U "$work/game/kvn.ini")" = nobody ] || fail "kvn.ini is not the player's"
  ;;
*)
  echo "usage: $0 long-folder|symlink|other-owner BIN_DIR" >&2
  exit 2
  ;;
esac
echo "ok: $case"
