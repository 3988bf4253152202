#!/usr/bin/env bash
# Starts the built program under Xvfb in an empty directory, presses Enter,
# waits for "Finished", presses Enter, checks the file and ends with Alt+C.
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Waits for a visible window whose title is exactly $1; prints its id.
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

mkdir "$work/run"
cd "$work/run"
"$program" 2>"$work/app.log" &
app=$!

form=$(wait_window EasterForm) || fail "no EasterForm window"
xdotool windowfocus --sync "$form"
xdotool key Return
box=$(wait_window lumak3) || fail "no \"Finished\" box"
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 || break
  sleep 0.1
done

[[ -f LUMAK3.REZ ]] || fail "no LUMAK3.REZ"
lines=$(grep -c $'\r$' LUMAK3.REZ)
[[ "$lines" == 108 ]] || fail "LUMAK3.REZ has $lines CR LF lines, not 108"
sed -n 8p LUMAK3.REZ | grep -q $'^      1950       2 April\r$' || fail "first row: $(sed -n 8p LUMAK3.REZ)"

xdotool windowfocus --sync "$form"
xdotool key alt+c
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "program still running after Alt+C"
wait "$app" || fail "program exited with status $?"
app=
echo "1 passed, 0 failed"
