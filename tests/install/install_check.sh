#!/usr/bin/env bash
# `cmake --install` of the build into a staging folder (DESTDIR), as a packager makes it: exactly
# the product's files, a valid desktop entry and manual pages, and an installed setup-probe
# that finds its display helper where it was installed.
#   install_check.sh BUILD-FOLDER PREFIX HELPER-DIR
set -euo pipefail
build=$1 prefix=$2 helper_dir=$3
# In the build folder, open to read like a packager's staging folder: the programs run a helper
# only from folders that no one but root or the user may write to, up to the root (a sticky
# folder of root's such as /tmp aside, on the way to an entry of theirs).
stage=$(mktemp -d "$(cd "$build" && pwd)/install-stage.XXXXXX")
chmod 755 "$stage"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" >/dev/null
root=$stage$prefix
[ -d "$root" ] || fail "nothing under $prefix: $(cd "$stage" && find . | head)"

expected=(bin/setup bin/setup-probe "$helper_dir/setup-display-helper"
  share/applications/korvane-setup.desktop share/man/man1/setup.1 share/man/man1/setup-probe.1)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x$size/apps/korvane-setup.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) ||
  fail "installed files differ from the list above (< expected, > installed)"
for program in bin/setup bin/setup-probe "$helper_dir/setup-display-helper"; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done

for size in 16 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x$size/apps/korvane-setup.png")" = "${size}x$size" ] ||
    fail "the ${size}x$size icon has another size"
done
desktop-file-validate "$root/share/applications/korvane-setup.desktop" || fail "desktop entry"
grep -qx "Exec=$prefix/bin/setup" "$root/share/applications/korvane-setup.desktop" || fail "Exec= line"
command -v man >/dev/null || fail "no man to check the manual pages with (scripts/install-deps.sh installs man-db)"
for page in setup setup-probe; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The installed setup-probe, with nothing of the build tree beside it, tests the display
# through the installed helper.
report=$(SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
  "$(dirname "$0")/../support/with-xvfb.sh" "-screen 0 640x480x24" "$root/bin/setup-probe" --json)
python3 - "$report" <<'PY' || fail "installed setup-probe: $report"
import json, sys
report = json.loads(sys.argv[1])
assert report["display_enumeration"]["result"] == "DD_OK", report["display_enumeration"]
# Mesa's software renderer: the helper gets as far as the renderer's judgement, and no further.
probes = report["display_drivers"][0]["probes"]
assert [p["failed_step"] for p in probes] == ["CreateDevice", "CreateDevice"], probes
assert all(p["renderer"] is not None for p in probes), probes
PY
echo "ok: ${#expected[@]} files installed under $prefix"
