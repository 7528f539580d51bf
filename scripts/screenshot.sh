#!/usr/bin/env bash
# Makes the README's screenshot: the dialog on simulated hardware under Xvfb.
#   screenshot.sh SETUP-SIMULATED OUTPUT.png
set -euo pipefail
here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
out=$(realpath -m "$2")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp "$here/../fixtures/readme-kvn.ini" "$work/kvn.ini"
cd "$work"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/.run}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" "$here/xvfb-dialog.sh" "$out" \
  "$program" --devices "$here/../fixtures/two-drivers-three-sound.json"
echo "wrote $out"
