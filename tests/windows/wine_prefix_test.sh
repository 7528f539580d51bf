#!/usr/bin/env bash
# tests/support/wine-prefix.sh with a stand-in Wine (a wine64 and a wineserver first in PATH
# that log what they are asked): one wineboot for copies asked for side by side, none while the
# prepared prefix is kept, another for a half-made prefix and for another Wine; made without a
# display and copied only once its server has ended; copies whose home links lead to the caller's
# home; refused folders, targets and prefixes.
set -euo pipefail
helper=$(cd "$(dirname "$0")/../support" && pwd)/wine-prefix.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stub=$work/stub
mkdir "$stub"
echo 'wine-9.9 (stand-in)' >"$stub/version"
cat >"$stub/wine64" <<'EOF'
#!/usr/bin/env bash
# As wineboot -i lays a prefix out: home links, a relative and an absolute drive link, the server
# folder's name, a registry.
set -eu
stub=$(dirname "$0")
case $1 in
--version) cat "$stub/version" ;;
wineboot)
  echo "boot display=${DISPLAY:-}" >>"$stub/log"
  sleep "${STUB_BOOT_SECONDS:-0}"
  [ -z "${STUB_NO_PREFIX:-}" ] || exit 1
  mkdir -p "$WINEPREFIX/drive_c/users/me/AppData" "$WINEPREFIX/dosdevices"
  ln -s "$HOME" "$WINEPREFIX/drive_c/users/me/Desktop"
  ln -s "$HOME/Music" "$WINEPREFIX/drive_c/users/me/Music"
  ln -s ../drive_c "$WINEPREFIX/dosdevices/c:"
  ln -s "$WINEPREFIX/drive_c/users" "$WINEPREFIX/dosdevices/u:"
  ln -s / "$WINEPREFIX/dosdevices/z:"
  echo wine-AbCdEf >"$WINEPREFIX/wineserver"
  echo '[Software\\Wine] 1' >"$WINEPREFIX/system.reg"
  [ -z "${STUB_NAME_PREFIX:-}" ] || echo "\"Path\"=\"$WINEPREFIX\"" >>"$WINEPREFIX/system.reg"
  ;;
esac
EOF
cat >"$stub/wineserver" <<'EOF'
#!/usr/bin/env bash
# -w: as Debian's, it names a server folder of the prefix's own where it names none.
set -eu
[ "$1" = -w ] || exit 0
[ ! -d "$WINEPREFIX" ] || [ -e "$WINEPREFIX/wineserver" ] || echo "wine-$RANDOM$RANDOM$RANDOM" >"$WINEPREFIX/wineserver"
if [ -e "$WINEPREFIX/.kvn-ready" ]; then echo "wait after the mark" >>"$(dirname "$0")/log"; else echo "wait $WINEPREFIX" >>"$(dirname "$0")/log"; fi
EOF
chmod +x "$stub/wine64" "$stub/wineserver"
: >"$stub/log"
export PATH=$stub:$PATH DISPLAY=:99
folder=$work/build/wine/prepared
boots() { grep -c '^boot' "$stub/log" || true; }
prepared() { find "$folder" -mindepth 1 -maxdepth 1 -type d ! -name 'home-*'; }

# Four cases at once in a build folder without a prepared prefix: one wineboot, four copies. The
# folder's lock is held shared meanwhile, as by a copy, so that all four find the prefix missing
# before one of them can make it.
mkdir -p -m 700 "$folder"
exec 9>"$folder/lock"
flock -s 9
pids=()
for i in 1 2 3 4; do
  mkdir -p "$work/home$i"
  HOME=$work/home$i STUB_BOOT_SECONDS=1 "$helper" "$folder" "$work/copy$i" >"$work/out$i" 2>&1 & pids+=($!)
done
sleep 1
exec 9>&-
for i in 1 2 3 4; do wait "${pids[$((i - 1))]}" || { cat "$work/out$i" >&2; fail "copy $i failed"; }; done
[ "$(boots)" = 1 ] || fail "$(boots) wineboots for four copies side by side"
[ "$(head -n 2 "$stub/log")" = "boot display=
wait $(prepared)" ] || fail "not made without a display and its server ended before the mark: $(cat "$stub/log")"
[ ! -e "$(prepared)/wineserver" ] || fail "the prepared prefix names a server folder"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the folder is open to others: $(stat -c %a "$folder")"
for i in 1 2 3 4; do
  c=$work/copy$i
  [ "$(readlink "$c/drive_c/users/me/Desktop")" = "$work/home$i" ] &&
    [ "$(readlink "$c/drive_c/users/me/Music")" = "$work/home$i/Music" ] ||
    fail "copy $i's home links: $(readlink "$c/drive_c/users/me/Desktop") $(readlink "$c/drive_c/users/me/Music")"
  [ "$(readlink "$c/dosdevices/c:")" = ../drive_c ] && [ "$(readlink "$c/dosdevices/z:")" = / ] &&
    [ "$(readlink "$c/dosdevices/u:")" = "$c/drive_c/users" ] ||
    fail "copy $i's drive links: $(find "$c/dosdevices" -type l -printf '%f:%l ')"
  grep -qx "wait $c" "$stub/log" && [ -s "$c/wineserver" ] || fail "copy $i names no server folder of its own"
  [ ! -e "$c/.kvn-ready" ] || fail "copy $i holds the ready mark"
  [ -O "$c/drive_c" ] && [ -O "$c/system.reg" ] || fail "copy $i is not this user's"
done

[ "$(cat "$work"/copy?/wineserver | sort -u | wc -l)" = 4 ] || fail "copies share a server folder"

# Kept: no wineboot for the next copy.
HOME=$work/home1 "$helper" "$folder" "$work/copy5" || fail "the fifth copy failed"
[ "$(boots)" = 1 ] || fail "the prepared prefix was made again"
# A target that exists is refused, and left as it was.
status=0
HOME=$work/home1 "$helper" "$folder" "$work/copy5" 2>/dev/null || status=$?
[ $status = 1 ] && [ ! -e "$work/copy5/$(basename "$(prepared)")" ] || fail "an existing target: status $status"

# Made again: half made (no ready mark, as after a run killed meanwhile), for another Wine
# version, for another loader file of the same version. Each time one prepared prefix is left.
for change in 'rm "$(prepared)/.kvn-ready"' "echo 'wine-9.10 (stand-in)' >\"\$stub/version\"" \
  'touch -d @0 "$stub/wine64"'; do
  before=$(boots)
  eval "$change"
  HOME=$work/home1 "$helper" "$folder" || fail "after \"$change\": failed"
  [ "$(boots)" = $((before + 1)) ] || fail "after \"$change\": not made again"
  [ "$(prepared | wc -l)" = 1 ] || fail "after \"$change\": prepared prefixes $(prepared | tr '\n' ' ')"
done
case $(basename "$(prepared)") in wine-9.10*) ;; *) fail "the prepared prefix is not the new Wine's: $(prepared)" ;; esac
! grep -q 'after the mark' "$stub/log" || fail "the mark came before the server's end"

# Refused: a wineboot that makes no prefix, a prefix that names its own folder (a copy would
# lead back to it), and a folder that other users may write to or that is not this user's. The
# refused prefixes are not marked ready: no later copy takes them.
refused() { # WHAT EXPECTED-MESSAGE COMMAND...
  local what=$1 message=$2 status=0
  shift 2
  "$@" >"$work/refused.out" 2>&1 || status=$?
  [ $status = 1 ] && grep -qF "$message" "$work/refused.out" ||
    { cat "$work/refused.out" >&2; fail "$what: status $status"; }
  ! find "$work/other" -name .kvn-ready 2>/dev/null | grep -q . || fail "$what: marked ready"
}
refused "no prefix" "wineboot -i made no prefix" env STUB_NO_PREFIX=1 "$helper" "$work/other"
refused "a prefix naming its folder" "names its own folder" env STUB_NAME_PREFIX=1 "$helper" "$work/other"
chmod 777 "$work/other"
refused "a folder open to all" "may be written by other users" "$helper" "$work/other"
chmod 720 "$work/other"
refused "a folder open to its group" "may be written by other users" "$helper" "$work/other"
chmod 700 "$work/other"
if [ "$(id -u)" = 0 ]; then
  chown nobody "$work/other"
  refused "another user's folder" "is not a folder of this user's" "$helper" "$work/other"
fi
ln -s "$folder" "$work/link"
refused "a link to a folder" "is not a folder of this user's" "$helper" "$work/link"
echo "ok: wine-prefix.sh"
