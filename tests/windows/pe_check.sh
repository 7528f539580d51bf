#!/usr/bin/env bash
# Checks a built setup.exe without running it: the machine it is for, a GUI program, its
# resources, and imports from Windows' own DLLs only (nothing from the build's runtime). With
# "console", a console program without resources: the device report setup-probe.exe.
# Usage: pe_check.sh OBJDUMP EXE FORMAT (pei-i386 or pei-x86-64) [console]
set -euo pipefail
objdump=$1 exe=$2 format=$3 kind=${4:-gui}
headers=$("$objdump" -p "$exe")
fail() { echo "pe_check: $exe: $*" >&2; exit 1; }

# (Whole outputs are read before grep: with pipefail an early grep -q would fail the pipe.)
grep -q "file format $format" <<<"$("$objdump" -f "$exe")" || fail "not $format"
if [ "$kind" = console ]; then
  grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<<"$headers" || fail "not a console program"
else
  grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers" || fail "not a Windows GUI program"
fi
dlls=$(awk '/DLL Name:/{print tolower($3)}' <<<"$headers" | sort -u)
[ -n "$dlls" ] || fail "no imports read"
allowed=" kernel32.dll user32.dll gdi32.dll comctl32.dll ddraw.dll dsound.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll oleacc.dll "
for dll in $dlls; do
  case "$allowed" in
  *" $dll "*) ;;
  api-ms-win-crt-*.dll | ucrtbase.dll) ;;
  *) fail "imports $dll, which Windows does not bring" ;;
  esac
done
for needed in ddraw.dll dsound.dll user32.dll; do
  grep -qx "$needed" <<<"$dlls" || fail "does not import $needed"
done
if [ "$kind" = console ]; then
  echo "$exe: $format, console, imports: $(echo $dlls)"
  exit 0
fi
# The icon, the banner, the version and the manifest are in the resources.
grep -q '\.rsrc' <<<"$("$objdump" -h "$exe")" || fail "no resources"
grep -q 'Korvane Setup program' <<<"$(strings -a -el "$exe")" || fail "no version information"
grep -q dpiAware <<<"$(strings -a "$exe")" || fail "no manifest"
echo "$exe: $format, GUI, imports: $(echo $dlls)"
