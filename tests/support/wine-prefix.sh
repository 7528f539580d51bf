#!/usr/bin/env bash
# The Wine prefix the Windows build's cases start from: made once per build folder and Wine
# (wineboot -i takes about 11 s) and copied for each case (a fraction of a second).
#   wine-prefix.sh FOLDER             makes the prepared prefix in FOLDER unless it is there
#   wine-prefix.sh FOLDER NEW-PREFIX  the same, then copies it to NEW-PREFIX (which must not exist)
# FOLDER lies in the build folder and must be this user's alone: the cases run Wine in what it
# holds, so no other user may write there. It holds one prepared prefix for this user and this
# Wine (its version and its loader's and server's files): another Wine makes another, and the
# old one goes. The prefix is made as a case makes its own: without a display, and with its Wine
# server ended before anything copies it. Its ready mark is written last, so a prefix left half
# made (a run killed meanwhile) is made again. Cases run side by side: the making holds the lock
# alone, the copies share it.
# A copy is this user's, like what it is copied from. What wineboot -i makes that is not the same
# for every prefix is made as for a new one:
# - the folders Wine links to the home folder (Desktop, Documents and the like) lead to this
#   $HOME, as they would in a prefix made now;
# - Debian's Wine names, in the prefix's file `wineserver`, the folder in /tmp it made for the
#   prefix's server. The prepared prefix has none, and each copy has Wine make its own before
#   anything runs in it: Wine programs started side by side in a prefix without that file each
#   make a folder and start a Wine server of their own, and stay apart.
# Exit status: 0; 1 when the prefix cannot be made or copied; 2 for a wrong call; 77 without a
# 64-bit Wine loader.
set -euo pipefail
[ $# = 1 ] || [ $# = 2 ] || { echo "usage: wine-prefix.sh FOLDER [NEW-PREFIX]" >&2; exit 2; }
die() { echo "wine-prefix: $*" >&2; exit 1; }

loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$loader" ] || { echo "SKIPPED: no 64-bit Wine loader"; exit 77; }
wineserver=$(dirname "$loader")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

mkdir -p -m 700 "$1"
[ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] || die "$1 is not a folder of this user's"
case $(stat -c %A "$1") in
?????w???? | ????????w?) die "$1 may be written by other users" ;;
esac
folder=$(cd "$1" && pwd -P)

version=$("$loader" --version 2>/dev/null) || die "$loader --version failed"
identity=$(stat -L -c '%n %d %i %s %Y' "$loader" "$wineserver")
key=$(printf '%s' "$version" | tr -c 'A-Za-z0-9.~-' '_')-$(printf '%s\n' "$version" "$identity" "$(id -u)" |
  sha256sum | cut -c 1-12)
prepared=$folder/$key
mark=$prepared/.kvn-ready # written last; it holds the home folder wineboot -i saw

make_prepared() {
  local old home=$folder/home-$key
  for old in "$folder"/*; do # half-made prefixes, older Wines' prefixes
    [ "$old" = "$folder/lock" ] || rm -rf "$old"
  done
  mkdir -m 700 "$home"
  (
    export WINEPREFIX=$prepared HOME=$home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=C.UTF-8
    unset LC_ALL DISPLAY WAYLAND_DISPLAY
    "$loader" wineboot -i >"$folder/wineboot.log" 2>&1 || true
    [ ! -d "$prepared" ] || "$wineserver" -w
  )
  [ -d "$prepared/drive_c" ] || { tail -n 20 "$folder/wineboot.log" >&2; die "wineboot -i made no prefix"; }
  rm -f "$prepared/wineserver"
  rm -rf "$home"
  # A file naming the prefix's own folder or the home folder it was made with would lead each
  # copy back there; only the links are known and re-pointed.
  local named
  named=$(grep -rlIF -e "$key" "$prepared" || true)
  [ -z "$named" ] || die "the prepared prefix names its own folder or home folder in: $named"
  printf '%s\n' "$home" >"$mark.new"
  mv "$mark.new" "$mark"
}

exec 9>"$folder/lock"
flock -s 9
while [ ! -f "$mark" ]; do
  flock -x 9 # not atomic: whoever gets it first makes the prefix, the others find it made
  [ -f "$mark" ] || make_prepared
  flock -s 9
done
[ $# = 2 ] || exit 0

copy=$(realpath -m -- "$2")
[ ! -e "$copy" ] && [ ! -L "$copy" ] || die "$copy exists"
cp -a "$prepared" "$copy" || die "the prepared prefix could not be copied to $copy"
rm -f "$copy/.kvn-ready"
home_made=$(cat "$mark")
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  case $target in
  "$home_made" | "$home_made"/*) ln -sfn "${HOME:?}${target#"$home_made"}" "$link" ;;
  "$prepared" | "$prepared"/*) ln -sfn "$copy${target#"$prepared"}" "$link" ;;
  esac
done < <(find "$copy" -type l -print0)
WINEPREFIX=$copy "$wineserver" -w # no server runs there: this only makes the server's folder
