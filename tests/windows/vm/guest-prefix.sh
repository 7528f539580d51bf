# Job of the image's first boot: the 32-bit Wine prefix the checks run in, kept on the image
# (making it takes minutes under emulation). Made without a display, as the 64-bit tests do.
set -eu
export WINEPREFIX=/opt/kvn/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p /opt/kvn
start=$(date +%s)
/usr/lib/wine/wine wineboot -i
/usr/lib/wine/wineserver -w
[ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ]
grep -q '^#arch=win32' "$WINEPREFIX/system.reg"
echo "prefix made in $(( $(date +%s) - start )) s"
echo "wine $(/usr/lib/wine/wine --version)"
