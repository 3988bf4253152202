#!/usr/bin/env bash
# Without a display the program says so on standard error and ends with
# status 1, instead of crashing.
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" 2>&1 >/dev/null)
status=$?
[[ $status == 1 ]] || fail "exit status $status, not 1"
grep -q "no display to show the window on" <<<"$message" || fail "message: $message"
echo "1 passed, 0 failed"
