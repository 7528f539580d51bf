#!/usr/bin/env bash
# setup-simulated's call log as a caller sees it: written when the dialog ends, and a log that
# cannot be written fails the run with a message, whichever way the dialog ended.
#   call_log_e2e.sh CASE SETUP-SIMULATED XCLOSE FIXTURES
set -euo pipefail
case=$1 simulated=$2 xclose=$3 fixtures=$4

if [ -z "${KVN_E2E_INNER:-}" ]; then
  export KVN_E2E_INNER=1
  exec "$(dirname "$0")/../support/with-xvfb.sh" "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset XAUTHORITY

fail() { echo "FAIL ($case): $*" >&2; [ -s err ] && sed 's/^/  stderr: /' err >&2; exit 1; }

# Runs the dialog with this call log and ends it: "abbrechen" (its button, which exits from
# the handler) or "close" (the window manager's close, which returns from the loop). Sets
# `status`.
run() { # how log
  timeout 60 "$simulated" --devices "$fixtures/no-3d-no-sound.json" --call-log "$2" 2>err &
  local pid=$! id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Korvane Setup program$' | head -n 1) ||
    fail "no dialog"
  if [ "$1" = abbrechen ]; then
    xdotool windowfocus --sync "$id" key --clearmodifiers alt+a
  else
    "$xclose" "$id"
  fi
  status=0
  wait "$pid" || status=$?
}

expect_log_lost() { # path
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  [ "$(grep -c 'call log' err)" = 1 ] || fail "no single line about the call log"
  grep -qxF "setup-simulated: cannot write the call log to $1" err || fail "message"
}

case $case in
written)
  run abbrechen "$work/calls.jsonl"
  [ "$status" = 0 ] || fail "exit status $status"
  first=$(head -n 1 calls.jsonl)
  [[ $first == *'"call":"DirectDrawEnumerateA"'* && $first == *'"seq":1'[,}]* ]] ||
    fail "log starts: $(head -c 200 calls.jsonl)"
  ! grep -q 'call log' err || fail "complains"
  ;;
dev-full)
  run abbrechen /dev/full
  expect_log_lost /dev/full
  ;;
missing-folder)
  run close "$work/missing/calls.jsonl"
  expect_log_lost "$work/missing/calls.jsonl"
  [ ! -e missing ] || fail "folder created"
  ;;
*) fail "unknown case" ;;
esac
echo "ok ($case)"
