#!/usr/bin/env bash
# Runs the set-up dialog in the current directory. Without a display it shows the dialog on a
# virtual X display, saves a screenshot and ends it without writing anything.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
shot="${TMPDIR:-/tmp}/korvane-setup-$(date +%Y%m%d-%H%M%S).png"
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): showing the dialog on a virtual X display instead."
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d); export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$here/xvfb-dialog.sh" "$shot" "$program"
echo "Screenshot of the dialog: $shot"
