#!/usr/bin/env bash
# The 32-bit Windows programs, run end to end. This machine cannot run 32-bit programs, and 32-bit
# Wine must not be installed on it; so an emulated x86-64 machine (QEMU, no KVM needed) boots a
# Debian 12 guest with 32-bit Wine and a bare Xvfb, and runs there:
#   report   setup-probe.exe --no-switch: the whole device report of a 32-bit build
#   cancel   setup.exe in an empty folder, "&Abbrechen": status 0, nothing written
#   finish   setup.exe in an empty folder, "&Fertig": status 0, kvn.ini byte for byte
#   zip      the download's 32-bit half (scripts/make-windows-zip.sh) unpacked into a game
#            folder with the game's files, setup.exe started there, "&Fertig": kvn.ini there
#   write    setup-probe.exe --write not at a terminal: the bytes "&Fertig" writes; a sound
#            quality asked for with no sound device: refused (status 3), nothing written
# The guest's image is built once and kept in a cache keyed by what goes into it (the image
# scripts and the apt sources); each run boots a throw-away snapshot of it.
#   win32-vm.sh WIN32-BIN-DIR   (setup.exe, setup-probe.exe and listdump.exe of the 32-bit build)
# KVN_VM_CACHE (default /var/cache/korvane-setup-vm), KVN_VM_TIMEOUT (seconds a run may take,
# default 1500), KVN_VM_SOURCES (apt sources files for the guest; default this machine's Debian ones).
set -euo pipefail
winbin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=boot.sh
. "$here/boot.sh"

for tool in qemu-system-x86_64 mmdebstrap mke2fs flock; do
  command -v "$tool" >/dev/null || {
    echo "win32-vm: $tool is missing; scripts/install-deps.sh --vm installs what this check needs" >&2
    exit 1
  }
done
for exe in setup.exe setup-probe.exe listdump.exe; do
  [ -f "$winbin/$exe" ] || { echo "win32-vm: no $winbin/$exe" >&2; exit 1; }
done
if command -v i686-w64-mingw32-objdump >/dev/null; then
  [ "$(i686-w64-mingw32-objdump -f "$winbin/setup.exe" | sed -n 's/.*file format //p')" = pei-i386 ] ||
    { echo "win32-vm: $winbin/setup.exe is not a 32-bit program" >&2; exit 1; }
fi

# The guest's packages come from the Debian archive this machine's apt uses.
if [ -n "${KVN_VM_SOURCES:-}" ]; then
  read -r -a sources <<< "$KVN_VM_SOURCES"
else
  mapfile -t sources < <(grep -ls -E '^[^#]*(deb|URIs:).*/debian' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
fi
[ ${#sources[@]} -gt 0 ] || { echo "win32-vm: no Debian apt sources found (set KVN_VM_SOURCES)" >&2; exit 1; }

cache=${KVN_VM_CACHE:-/var/cache/korvane-setup-vm}
key=$(cat "$here/image.sh" "$here/guest-init.sh" "$here/guest-prefix.sh" "${sources[@]}" |
  sha256sum | cut -c1-16)
image=$cache/bookworm-$key
mkdir -p "$cache"

guest_workdir "${TMPDIR:-/tmp}"
work=$guest_work

# One build of an image at a time; a second run waits for it and then uses it.
(
  flock 9
  if [ ! -f "$image/build.txt" ]; then
    echo "win32-vm: building the guest image $image (some 15-25 minutes)"
    start=$SECONDS
    "$here/image.sh" "$image" "${sources[@]}"
    echo "win32-vm: the guest image took $((SECONDS - start)) s"
  fi
) 9>"$cache/.lock"
echo "win32-vm: guest image $image ($(du -shL "$image" | cut -f1) on disk)"

share=$work/share
mkdir -p "$share/bin"
cp "$winbin/setup.exe" "$winbin/setup-probe.exe" "$winbin/listdump.exe" "$share/bin/"
cp "$here/guest-cases.sh" "$share/job.sh"
# The game's folder of the case zip: the game's files and the unpacked download.
zip_game=(LICENSE.txt README.txt data kvn.exe)
mkdir -p "$share/zip/data"
printf 'Korvane\r\n' > "$share/zip/README.txt"
printf 'the game licence\r\n' > "$share/zip/LICENSE.txt"
cp "$winbin/listdump.exe" "$share/zip/kvn.exe"
printf 'level' > "$share/zip/data/level1.dat"
download=$("$here/../../../scripts/make-windows-zip.sh" "$winbin" - "$work/download")
(cd "$share/zip" && unzip -q "$download")
mapfile -t zip_files < <(unzip -Z1 "$download")
echo "win32-vm: booting the guest (emulated, no KVM; a few minutes)"
start=$SECONDS
booted=0
boot_guest "$image" "$share" "${KVN_VM_TIMEOUT:-1500}" "$work/console.log" \
  -drive "file=$image/disk.img,format=raw,if=virtio,snapshot=on" && booted=1
echo "win32-vm: the guest ran for $((SECONDS - start)) s"

o=$share/out
echo "--- the guest's job"
cat "$o/job.log" 2>/dev/null || echo "(no output)"
if [ $booted = 0 ] || [ "$(cat "$o/job.status" 2>/dev/null)" != 0 ]; then
  echo "--- the guest's console (last lines)"
  tail -n 40 "$work/console.log" 2>/dev/null || true
fi

failures=0
judge() { # CASE PROBLEM... (no problem: PASS)
  local case=$1
  shift
  if [ $# -eq 0 ]; then
    echo "PASS (win32-vm $case)"
  else
    failures=$((failures + 1))
    printf 'FAIL (win32-vm %s): %s\n' "$case" "$*"
    # Without a sound card Wine's ALSA driver complains at every start: left out.
    if grep -qv '^ALSA lib' "$o/$case.err" 2>/dev/null; then
      echo "--- stderr of $case"
      grep -v '^ALSA lib' "$o/$case.err" | tail -n 20
    fi
  fi
}
folder() { # CASE: what the case's folder held at its end
  if [ ! -f "$o/$1.files" ]; then
    echo "(not recorded)"
  elif [ -s "$o/$1.files" ]; then
    echo "'$(tr '\n' ' ' < "$o/$1.files")'"
  else
    echo "nothing"
  fi
}
status_problem() { # CASE
  local s
  if ! s=$(cat "$o/$1.status" 2>/dev/null); then
    echo "did not run to its end;"
  elif [ "$s" != 0 ]; then
    echo "ended with status $s;"
  fi
}

# report: a 32-bit build on 32-bit Windows (Wine), Wine's one display driver named and not tested,
# and the sound lines as on a machine without sound devices.
echo "--- setup-probe.exe --no-switch"
if [ -s "$o/report.report" ]; then cat "$o/report.report"; else echo "(no report)"; fi
problems=()
r=$o/report.report
p=$(status_problem report) && [ -n "$p" ] && problems+=("$p")
if [ -s "$r" ]; then
  ! grep -q $'\r' "$r" || problems+=("the report has CR bytes;")
  grep -Eqx 'Program:   Korvane Setup [^,]+, 32-bit build' "$r" || problems+=("not a 32-bit build;")
  grep -Eqx 'Windows:   .*, 32-bit' "$r" || problems+=("not on 32-bit Windows;")
  grep -Eqx 'Wine:      [0-9].*' "$r" || problems+=("no Wine version;")
  grep -qx '  1. "DirectDraw HAL"' "$r" || problems+=("DirectDraw HAL is not listed;")
  grep -A1 -xF '  1. "DirectDraw HAL"' "$r" | tail -n 1 | grep -qx '     Not tested (--no-switch)' ||
    problems+=("DirectDraw HAL is not reported as not tested;")
  grep -Eqx 'Sound devices: [0-9]+' "$r" || problems+=("no sound device count;")
  grep -qx '  Setup lists: "Kein sound"' "$r" || problems+=("Setup's sound list is not \"Kein sound\" alone;")
else
  problems+=("no report;")
fi
judge report "${problems[@]}"

# The dialog's lists once its start-up is over, as another program reads them: on a bare X server
# no display driver (no mode switch) and no video mode; no sound device, so "Kein sound" alone,
# selected, and the sound quality disabled on its first entry.
expected_lists=$(printf '%s\n' "list 1 selected -1 disabled" "list 2 selected 0 disabled" "  Kein sound" \
  "list 3 selected 0 disabled" "  Hoch     (44 kHz)" "  Mittel     (22 kHz)" "  Niedrig  (11 kHz)" \
  "list 4 selected -1" "list 5 selected 0" "  Hoch     (640 x 400)" "  Niedrig   (320 x 200)")
lists_problem() { # CASE
  local window
  window=$(cat "$o/$1.window" 2>/dev/null) || return 0 # the case did not run: its status says so
  [ "$window" != none ] || { echo "no dialog window appeared;"; return; }
  [ "$(cat "$o/$1.lists" 2>/dev/null)" = "$expected_lists" ] ||
    echo "the lists differ: $(diff <(echo "$expected_lists") "$o/$1.lists" 2>&1 | tr '\n' ' ');"
}

# cancel: nothing written.
problems=()
p=$(status_problem cancel) && [ -n "$p" ] && problems+=("$p")
p=$(lists_problem cancel) && [ -n "$p" ] && problems+=("$p")
[ -f "$o/cancel.files" ] && [ ! -s "$o/cancel.files" ] || problems+=("the folder holds $(folder cancel);")
judge cancel "${problems[@]}"

# finish: on a bare X server no display driver is listed (no mode switch) and no sound device:
# empty display driver and video mode, "No sound" for "Kein sound", the first sound quality and
# video sequence quality.
expected=$'Display driver = \r\nVideo mode = \r\nSound driver = No sound\r\nSampling rate = 44100\r\nAnimation quality = High'
echo "--- kvn.ini written by setup.exe (\"&Fertig\")"
if [ -f "$o/finish.kvn.ini" ]; then
  od -A d -t x1z "$o/finish.kvn.ini"
else
  echo "(none)"
fi
problems=()
p=$(status_problem finish) && [ -n "$p" ] && problems+=("$p")
p=$(lists_problem finish) && [ -n "$p" ] && problems+=("$p")
[ "$(cat "$o/finish.files" 2>/dev/null)" = kvn.ini ] ||
  problems+=("the folder holds $(folder finish), not kvn.ini alone;")
if [ -f "$o/finish.kvn.ini" ] && ! cmp -s "$o/finish.kvn.ini" <(printf '%s' "$expected"); then
  problems+=("kvn.ini differs from the expected $(printf '%s' "$expected" | wc -c) bytes:")
  problems+=("$(cmp "$o/finish.kvn.ini" <(printf '%s' "$expected") 2>&1)")
fi
judge finish "${problems[@]}"

# write: the console tool saves the bytes the dialog saves for the same (preselected) choices,
# and refuses a sound quality while "Kein sound" is chosen, writing nothing.
problems=()
[ "$(cat "$o/write.status" 2>/dev/null)" = 0 ] ||
  problems+=("setup-probe.exe --write ended with $(cat "$o/write.status" 2>/dev/null || echo nothing): $(tr -d '\r' < "$o/write.err" 2>/dev/null);")
cmp -s "$o/write.kvn.ini" <(printf '%s' "$expected") || problems+=("--write's kvn.ini is missing or differs from the dialog's;")
[ "$(cat "$o/refused.status" 2>/dev/null)" = 3 ] ||
  problems+=("--write --rate 22050 with no sound device ended with $(cat "$o/refused.status" 2>/dev/null || echo nothing), not 3;")
[ -f "$o/refused.files" ] && [ ! -s "$o/refused.files" ] || problems+=("the refused --write left $(folder refused);")
grep -q 'Kein sound' "$o/refused.err" 2>/dev/null || problems+=("the refusal does not name \"Kein sound\": $(cat "$o/refused.err" 2>/dev/null);")
judge write "${problems[@]}"

# zip: kvn.ini in the game's folder, beside the game's files and the download's.
problems=()
p=$(status_problem zip) && [ -n "$p" ] && problems+=("$p")
p=$(lists_problem zip) && [ -n "$p" ] && problems+=("$p")
[ "$(cat "$o/zip.files" 2>/dev/null)" = "$(printf '%s\n' "${zip_game[@]}" "${zip_files[@]}" kvn.ini | LC_ALL=C sort)" ] ||
  problems+=("the game's folder holds $(folder zip), not the game's files, the download's and kvn.ini;")
cmp -s "$o/zip.kvn.ini" <(printf '%s' "$expected") || problems+=("kvn.ini is missing or differs;")
judge zip "${problems[@]}"

for case in report cancel finish zip; do
  [ -f "$o/$case.seconds" ] && echo "win32-vm: $case took $(cat "$o/$case.seconds") s in the guest"
done
if [ $failures -gt 0 ]; then
  echo "win32-vm: $failures of 5 cases failed"
  exit 1
fi
echo "win32-vm: all 5 cases passed"
