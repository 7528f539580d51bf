#!/usr/bin/env bash
# Checks a built setup.exe without running it: the machine it is for, a GUI program, its
# resources, and imports from Windows' own DLLs only (nothing from the build's runtime), with
# DirectX, COM and the common controls loaded on first use (the mode guard, a second process of
# the program, needs none of them). Delay-loaded DLLs are found by their names in the file: the
# linker leaves the header's delay-import entry empty. With
# "console", a console program without resources: the device report setup-probe.exe. With
# "guard", the display mode guard's own program, which setup.exe carries: a GUI program that
# loads only the system's base and the C runtime at start, and user32 on first use.
# Usage: pe_check.sh OBJDUMP EXE FORMAT (pei-i386 or pei-x86-64) [console|guard]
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
named=$(strings -a "$exe" | grep -Eix '[a-z0-9_]+\.dll' | tr '[:upper:]' '[:lower:]' | sort -u)
delayed=$(comm -13 <(echo "$dlls") <(echo "$named"))
allowed=" kernel32.dll user32.dll gdi32.dll comctl32.dll ddraw.dll dsound.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll oleacc.dll "
for dll in $dlls $delayed; do
  case "$allowed" in
  *" $dll "*) ;;
  api-ms-win-crt-*.dll | ucrtbase.dll) ;;
  *) fail "imports $dll, which Windows does not bring" ;;
  esac
done
if [ "$kind" = guard ]; then
  [ "$(echo $dlls)" = "kernel32.dll msvcrt.dll" ] || fail "loads $(echo $dlls) at start"
  [ "$(echo $delayed)" = user32.dll ] || fail "loads $(echo $delayed) on first use, not user32.dll"
  echo "$exe: $format, GUI, imports: $(echo $dlls), on first use: $(echo $delayed)"
  exit 0
fi
grep -qx user32.dll <<<"$dlls" || fail "does not import user32.dll"
for needed in ddraw.dll dsound.dll; do
  grep -qx "$needed" <<<"$delayed" || fail "does not load $needed on first use"
done
for late in ddraw.dll dsound.dll ole32.dll oleaut32.dll oleacc.dll comctl32.dll; do
  if grep -qx "$late" <<<"$dlls"; then fail "loads $late at start"; fi
done
if [ "$kind" = console ]; then
  echo "$exe: $format, console, imports: $(echo $dlls), on first use: $(echo $delayed)"
  exit 0
fi
# The icon, the banner, the version and the manifest are in the resources.
grep -q '\.rsrc' <<<"$("$objdump" -h "$exe")" || fail "no resources"
grep -q 'Korvane Setup program' <<<"$(strings -a -el "$exe")" || fail "no version information"
grep -q dpiAware <<<"$(strings -a "$exe")" || fail "no manifest"
# And the display mode guard's own program among them.
grep -q DISPLAYGUARD <<<"$(strings -a -el "$exe")" || fail "does not carry the display mode guard"
echo "$exe: $format, GUI, imports: $(echo $dlls), on first use: $(echo $delayed)"
