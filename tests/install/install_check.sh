#!/usr/bin/env bash
# `cmake --install` of the build into a staging folder (DESTDIR), as a packager makes it: exactly
# the product's files under their installed names, a valid desktop entry, AppStream metainfo
# and manual pages that agree with the programs, and an installed korvane-setup-probe that
# finds its display helper where it was installed. Then a configure step alone (no build) with
# a packager's other folders and a game folder, for what the configure step makes of them: the
# desktop entry's command line and the way from the programs to their helper.
#   install_check.sh BUILD-FOLDER PREFIX HELPER-DIR
set -euo pipefail
build=$1 prefix=$2 helper_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
version=$(head -n 1 "$source/VERSION")
# In the build folder, open to read like a packager's staging folder: the programs run a helper
# only from folders that no one but root or the user may write to, up to the root (a sticky
# folder of root's such as /tmp aside, on the way to an entry of theirs).
stage=$(mktemp -d "$(cd "$build" && pwd)/install-stage.XXXXXX")
chmod 755 "$stage"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The desktop entry's Exec= value as the program that starts it splits it (the desktop entry
# rules: the string value's escapes first, then the quoting, then %% for %), one argument a line;
# and a string value (Path=) as it reads.
desktop_value() { # KEY FILE
  python3 - "$@" <<'PY'
import sys
key, path = sys.argv[1:]
lines = [l for l in open(path, encoding="utf-8").read().split("\n") if l.startswith(key + "=")]
if len(lines) != 1:
    sys.exit(f"{len(lines)} {key}= lines")
raw, value, i = lines[0][len(key) + 1:], "", 0
while i < len(raw):
    if raw[i] == "\\" and i + 1 < len(raw):
        value += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(raw[i + 1], "\\" + raw[i + 1])
        i += 2
    else:
        value += raw[i]
        i += 1
if key != "Exec":
    print(value)
    sys.exit()
args, arg, quoted, i = [], None, False, 0
while i < len(value):
    c = value[i]
    if quoted:
        if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
            arg += value[i + 1]
            i += 1
        elif c == '"':
            quoted = False
        elif c in '"`$\\':
            sys.exit(f"an unescaped {c} in a quoted argument: {value!r}")
        else:
            arg += c
    elif c == " ":
        if arg is not None:
            args.append(arg)
        arg = None
    elif c == '"':
        quoted, arg = True, arg or ""
    elif c in "\t\n'\\><~|&;$*?#()`":
        sys.exit(f"a reserved {c!r} outside quotes: {value!r}")
    else:
        arg = (arg or "") + c
    i += 1
if quoted:
    sys.exit(f"an unclosed quote: {value!r}")
if arg is not None:
    args.append(arg)
for a in args:
    if "%" in a.replace("%%", ""):
        sys.exit(f"a field code in {a!r}")
    print(a.replace("%%", "%"))
PY
}

DESTDIR=$stage cmake --install "$build" >/dev/null
root=$stage$prefix
[ -d "$root" ] || fail "nothing under $prefix: $(cd "$stage" && find . | head)"

metainfo=share/metainfo/org.example.korvane_setup.metainfo.xml
expected=(bin/korvane-setup bin/korvane-setup-probe "$helper_dir/setup-display-helper"
  share/applications/korvane-setup.desktop "$metainfo"
  share/man/man1/korvane-setup.1 share/man/man1/korvane-setup-probe.1)
for size in 16 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x$size/apps/korvane-setup.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) ||
  fail "installed files differ from the list above (< expected, > installed)"
for program in bin/korvane-setup bin/korvane-setup-probe "$helper_dir/setup-display-helper"; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done

for size in 16 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x$size/apps/korvane-setup.png")" = "${size}x$size" ] ||
    fail "the ${size}x$size icon has another size"
done

# The desktop entry of a build without KVN_GAME_DIR: the installed program alone, no folder,
# and nothing about one (the program asks for the game's folder itself).
entry=$root/share/applications/korvane-setup.desktop
desktop-file-validate "$entry" || fail "desktop entry"
grep -q '^KVN_GAME_DIR:PATH=$' "$build/CMakeCache.txt" || fail "the build has a KVN_GAME_DIR: it cannot check this"
grep -qx "Exec=$prefix/bin/korvane-setup" "$entry" || fail "Exec= line: $(grep '^Exec=' "$entry")"
! grep -q 'Path' "$entry" || fail "the desktop entry names a Path without KVN_GAME_DIR: $(grep Path "$entry")"

# The AppStream metainfo, with the desktop entry of the tree as its launchable, the release of
# VERSION dated as debian/changelog dates it.
command -v appstreamcli >/dev/null || fail "no appstreamcli (scripts/install-deps.sh installs appstream)"
# Strict, but AppStream before 1.0 does not know the <developer> tag that 1.0 asks for (in place
# of its deprecated <developer_name>): there that tag alone is let through.
strict=(--strict)
appstream_version=$(appstreamcli --version | grep -oE '[0-9]+\.[0-9]+' | head -n 1)
[ "${appstream_version%%.*}" -ge 1 ] || strict+=(--override=unknown-tag=pedantic)
appstreamcli validate-tree --no-net "${strict[@]}" "$root" || fail "the metainfo does not validate"
released=$(date -u -d "$(cd "$source" && dpkg-parsechangelog -S Date)" +%Y-%m-%d)
grep -qF "<release version=\"$version\" date=\"$released\"/>" "$root/$metainfo" ||
  fail "no release $version of $released in the metainfo: $(grep '<release' "$root/$metainfo")"
grep -qF '<launchable type="desktop-id">korvane-setup.desktop</launchable>' "$root/$metainfo" ||
  fail "the metainfo does not launch korvane-setup.desktop"

command -v man >/dev/null || fail "no man to check the manual pages with (scripts/install-deps.sh installs man-db)"
page_text() { LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/share/man/man1/$1.1" 2>/dev/null; }
for page in korvane-setup korvane-setup-probe; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  page_text "$page" | grep -q "^NAME" || fail "$page.1 has no NAME"
  page_text "$page" | grep -A1 '^NAME' | grep -qE "^ *$page +- " || fail "$page.1 names another program"
done

# The probe's manual page has every option its usage has, and the same exit statuses.
probe=$root/bin/korvane-setup-probe
usage=$("$probe" --help)
[ "$("$probe" --version)" = "korvane-setup-probe (Korvane Setup) $version" ] ||
  fail "korvane-setup-probe --version says: $("$probe" --version)"
options=$(grep -oE '^  --[a-z-]+' <<<"$usage" | tr -d ' ')
[ "$(wc -l <<<"$options")" -ge 5 ] || fail "too few options in the usage: $usage"
page=$(page_text korvane-setup-probe)
for option in $options; do
  grep -qE "^ +$option\b" <<<"$page" || fail "korvane-setup-probe.1 does not describe $option"
  sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$page" | grep -qF -- "$option" ||
    fail "$option is not in the page's synopsis"
done
# The usage's exit statuses: the paragraph that begins "Exit status:", up to its last indented line.
statuses=$(sed -n '/^Exit status:/,/^[^ ]/{/^Exit status:/p;/^ /p}' <<<"$usage" |
  grep -oE '(^|[ ,:])[0-9]+ ' | grep -oE '[0-9]+' | sort -u)
[ "$statuses" = "$(printf '0\n1\n2\n3\n4')" ] || fail "the usage's exit statuses: $(echo $statuses)"
page_statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page" | grep -oE '^ +[0-9]+\b' | tr -d ' ' | sort)
[ "$page_statuses" = "$statuses" ] ||
  fail "the page's exit statuses ($(echo $page_statuses)) are not the usage's ($(echo $statuses))"

# The installed probe, with nothing of the build tree beside it, tests the display through the
# installed helper.
report=$(SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
  "$here/../support/with-xvfb.sh" "-screen 0 640x480x24" "$probe" --json)
python3 - "$report" <<'PY' || fail "installed korvane-setup-probe: $report"
import json, sys
report = json.loads(sys.argv[1])
assert report["display_enumeration"]["result"] == "DD_OK", report["display_enumeration"]
# Mesa's software renderer: the helper gets as far as the renderer's judgement, and no further.
probes = report["display_drivers"][0]["probes"]
assert [p["failed_step"] for p in probes] == ["CreateDevice", "CreateDevice"], probes
assert all(p["renderer"] is not None for p in probes), probes
PY

# A packager's other folders (the programs in games/, the helper under a multiarch library
# folder) and a game folder with characters that the desktop entry must quote: configured
# only, in seconds. The desktop entry gives the program that folder as its one argument and as
# its working folder; the helper's folder that the programs are built to look in is where it is
# installed.
configured=$stage/configured
game='/srv/Spiele/Korvane "Gold" $5 100% (Korv`x`)'
cmake -S "$source" -B "$configured" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_LIBEXECDIR=lib/x86_64-linux-gnu \
  "-DKVN_GAME_DIR=$game" > "$stage/configure.log" 2>&1 ||
  { tail -n 20 "$stage/configure.log" >&2; fail "the configure step with other folders failed"; }
entry=$configured/dist/korvane-setup.desktop
desktop-file-validate "$entry" || fail "desktop entry with KVN_GAME_DIR: $(grep -E '^(Exec|Path)=' "$entry")"
exec_args=$(desktop_value Exec "$entry") || fail "Exec= with KVN_GAME_DIR: $(grep '^Exec=' "$entry")"
[ "$exec_args" = "$(printf '%s\n%s' /usr/games/korvane-setup "$game")" ] ||
  fail "Exec= with KVN_GAME_DIR runs: $exec_args"
[ "$(desktop_value Path "$entry")" = "$game" ] || fail "Path= with KVN_GAME_DIR: $(grep '^Path=' "$entry")"
python3 - "$configured" <<'PY' || fail "the helper's folder with other install folders"
import json, os, re, sys
folder = sys.argv[1]
commands = json.load(open(os.path.join(folder, "compile_commands.json")))
command = next(c["command"] for c in commands if c["file"].endswith("/display_helper.cpp"))
define = lambda name: re.search(name + r'=\\"([^\\]*)\\"', command).group(1)
relative, installed = define("KVN_HELPER_DIR"), define("KVN_HELPER_INSTALLED_DIR")
assert installed == "/usr/lib/x86_64-linux-gnu/korvane-setup", installed
assert os.path.normpath(os.path.join("/usr/games", relative)) == installed, (relative, installed)
rules = open(os.path.join(folder, "dist", "cmake_install.cmake")).read()
assert "${CMAKE_INSTALL_PREFIX}/lib/x86_64-linux-gnu/korvane-setup/setup-display-helper" in rules, \
    "the helper is installed elsewhere"
assert "${CMAKE_INSTALL_PREFIX}/games/korvane-setup" in rules, "the program is installed elsewhere"
PY
echo "ok: ${#expected[@]} files installed under $prefix; other folders and a game folder configured"
