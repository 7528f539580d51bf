#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, on Debian 12 (bookworm)
# or Debian 13 (trixie): the few whose names carry a version are picked for the release.
# Quick when everything is present: it only asks dpkg.
#   install-deps.sh        what `make test` and the other everyday targets need
#   install-deps.sh --vm   that, and what the 32-bit Windows check in an emulated machine needs
#                          (make test-win32-vm): kept out of the everyday list, since QEMU (some
#                          75 MB installed) serves only this rarely run check
#   install-deps.sh --deb  only what `make deb` needs: dpkg-buildpackage, lintian and the
#                          package's Build-Depends (debian/control), not the test tools
#   install-deps.sh --windows   only what the Windows download needs (make windows-zip): the
#                          MinGW-w64 compilers, CMake, Ninja and zip; no Linux build, no tests
# Run by another user than root, it names the missing packages and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=release.sh
. scripts/release.sh

# Installs the packages named (those not installed yet), or names them when not root.
install_missing() {
  local p status missing=()
  local -A seen=()
  for p in "$@"; do
    [ -z "${seen[$p]:-}" ] || continue
    seen[$p]=1
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "install-deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these Debian packages are missing; run as root to install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another installation may hold apt's lock for a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}

if [ "${1:-}" = --deb ]; then
  # dpkg-buildpackage (dpkg-dev) checks for build-essential; lintian checks the package.
  install_missing dpkg-dev build-essential lintian
  # The Build-Depends as debian/control has them, for the build profiles of the environment.
  if ! unmet=$(dpkg-checkbuilddeps 2>&1); then
    if [ "$(id -u)" -ne 0 ]; then
      echo "install-deps: ${unmet#dpkg-checkbuilddeps: error: }; run as root to install them" >&2
      exit 1
    fi
    echo "install-deps: installing the Build-Depends: ${unmet#*: Unmet build dependencies: }"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    apt-get -o DPkg::Lock::Timeout=900 build-dep -y -qq --no-install-recommends ./
  fi
  exit 0
fi

# The Windows programs of the download, built without their tests, and the zip.
windows_packages=(
  cmake ninja-build make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-x86-64-dev mingw-w64-i686-dev
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 zip
)
packages=(
  # toolchain
  g++ cmake ninja-build pkg-config make
  # Qt 6 Widgets with Qt Test, and its X11 and offscreen platform plugins
  qt6-base-dev qt6-qpa-plugins libgl-dev
  # SDL2: displays, full-screen mode switch, OpenGL context, sound devices
  libsdl2-dev
  # Xlib and RandR: the SDL backend hands the X input focus back to the dialog after a probe,
  # and puts the desktop's mode back should its display helper die
  libx11-dev libxrandr-dev
  # Mesa's GLX and OpenGL drivers, for the real display backend under Xvfb
  libgl1-mesa-dri libglx-mesa0 mesa-utils
  # tests; desktop-file-validate checks the installed desktop entry, man the manual pages
  libgtest-dev libgmock-dev desktop-file-utils man-db
  # the checked-in .clang-format, checked by CI (make format-check)
  clang-format
  # fuzzing the settings reader (libFuzzer is in clang's runtime) and memcheck of the start-up
  clang-$KVN_CLANG libclang-rt-$KVN_CLANG-dev valgrind
  # virtual X display, window automation and screenshots
  xvfb xauth xdotool x11-utils imagemagick
  # the desktop test bed: Xorg that switches modes (dummy driver, RandR), a window manager,
  # a sound server with named devices, a Wayland session with Xwayland
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils openbox pulseaudio
  pulseaudio-utils weston xwayland procps
  # fonts: a sans-serif face for the dialog
  fonts-dejavu-core fonts-liberation fontconfig
  python3
  # accessibility test: a session bus (dbus-run-session, dbus-send), the AT-SPI bus and registry,
  # and the AT-SPI client library for Debian's python3 that reads the dialog as a screen reader does
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  # the screen reader test: Orca, its speech through speech-dispatcher and espeak-ng (to ALSA's
  # null device)
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # benchmarks (make bench): Google Benchmark for the settings reader and writer
  libbenchmark-dev
  # the Windows program (make windows): MinGW-w64 with POSIX threads for 32 and 64 bits (with
  # zip, the download's list above), the GoogleTest sources to build with it, and 64-bit Wine to
  # run it (never wine32:i386: with it the wine wrapper picks a 32-bit loader that cannot start
  # here)
  "${windows_packages[@]}" googletest wine wine64
  # the Debian package (make deb): build-essential (which dpkg-buildpackage checks for),
  # debhelper's CMake support, and lintian to check the package; unzip for the download's test
  build-essential debhelper lintian unzip
  # the installed files' checks: the AppStream metainfo (appstreamcli validate), and a minimal
  # Debian tree to install the package into (mmdebstrap)
  appstream mmdebstrap
)
if [ "${1:-}" = --windows ]; then
  packages=("${windows_packages[@]}")
elif [ "${1:-}" = --vm ]; then
  # the emulated x86-64 machine that runs the 32-bit programs, and its disk image: a Debian root
  # file system made from packages (the guest's 32-bit Wine never touches this machine)
  packages+=(qemu-system-x86 e2fsprogs)
fi
install_missing "${packages[@]}"
