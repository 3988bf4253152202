#!/usr/bin/env bash
# Runs a command on Qt's Wayland platform, under a headless weston of its own.
#   under_weston.sh COMMAND [ARGUMENT...]
# Qt's Wayland text input fails on a seat without a keyboard, as weston's
# headless one is, when a test sends keys: input methods are off.
set -uo pipefail
work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  [[ -n "${weston:-}" ]] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work
weston --backend=headless-backend.so --socket=lumak3-wayland >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do [[ -S "$work/lumak3-wayland" ]] && break; sleep 0.1; done
[[ -S "$work/lumak3-wayland" ]] || { echo "FAIL: weston did not start: $(cat "$work/weston.log")"; exit 1; }
env -u DISPLAY WAYLAND_DISPLAY=lumak3-wayland QT_QPA_PLATFORM=wayland QT_IM_MODULE=none "$@"
