#!/usr/bin/env bash
# The Windows download, made the same way from this build: the files it holds, their sums, the
# README's Windows line ends and both languages; then the dialog started from the unpacked
# folder under Wine, cancelled, with status 0 and nothing written.
#   zip_check.sh WINDOWS-BIN-DIR   (on an X display: run under tests/support/with-xvfb.sh)
set -euo pipefail
winbin=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$loader")/wineserver
fail() { echo "FAIL (zip): $*" >&2; exit 1; }
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
pid=""
cleanup() {
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

version=$(head -n 1 "$src/VERSION")
zip=$("$src/scripts/make-windows-zip.sh" "$winbin" "$work" -test)
name=korvane-setup-$version-windows-test
[ "$(basename "$zip")" = "$name.zip" ] || fail "the zip is named $(basename "$zip")"
diff <(printf '%s\n' LICENSE.txt README.txt SHA256SUMS.txt setup-probe.exe setup.exe | sed "s|^|$name/|") \
  <(unzip -Z1 "$zip" | LC_ALL=C sort) || fail "the zip holds other files (< expected, > held)"
(cd "$work" && unzip -q "$zip")
folder=$work/$name
(cd "$folder" && sha256sum --quiet -c SHA256SUMS.txt) || fail "the sums do not match"
cmp -s "$folder/setup.exe" "$winbin/setup.exe" || fail "setup.exe is not the build's"
[ "$(grep -c $'\r$' "$folder/README.txt")" = "$(wc -l < "$folder/README.txt")" ] ||
  fail "README.txt lacks Windows line ends"
grep -q "^Deutsch" "$folder/README.txt" && grep -q "^English" "$folder/README.txt" ||
  fail "README.txt is not in both languages"
grep -q "Korvane Setup $version" "$folder/README.txt" || fail "README.txt names no version"
grep -q "MIT License" "$folder/LICENSE.txt" || fail "no licence"

# The dialog from the unpacked folder.
# shellcheck source=../support/xwindow.sh
. "$src/tests/support/xwindow.sh"
(unset DISPLAY; "$loader" wineboot -i >/dev/null 2>&1 || true; "$wineserver" -w)
cd "$folder"
"$loader" ./setup.exe >/dev/null 2>&1 & pid=$!
window "Korvane Setup program" 60 >/dev/null || fail "no dialog from the unpacked setup.exe"
sleep 1
xdotool key --clearmodifiers alt+a
ended_within "$pid" 30 || fail "the dialog did not end"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "setup.exe ended with status $status"
[ ! -e kvn.ini ] || fail "kvn.ini written on Abbrechen"
echo "PASS (zip): $(basename "$zip"), $(unzip -Z1 "$zip" | wc -l) files, dialog ran from it"
