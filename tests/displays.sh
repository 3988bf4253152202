#!/usr/bin/env bash
# The display the program opens, or the one line it ends with when none can
# be opened (status 1, no abort): a table of environments.
#   displays.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
chmod 700 "$work"
# The servers are waited for as well: a display number is free for the next
# test only once its server is gone.
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null
  [[ -n "${weston:-}" ]] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
cd "$work"

# A headless Wayland compositor and an X server of their own.
export XDG_RUNTIME_DIR=$work
weston --backend=headless-backend.so --socket=lumak3-wayland >"$work/weston.log" 2>&1 &
weston=$!
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -S "$work/lumak3-wayland" && -s "$work/display" ]] && break
  sleep 0.1
done
[[ -S "$work/lumak3-wayland" ]] || { echo "FAIL: weston did not start: $(cat "$work/weston.log")"; exit 1; }
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
x11=":$(cat "$work/display")"

# Hides Qt's platform plugins from the program, in a mount namespace of its
# own; prints nothing and fails where namespaces are not allowed.
qtplatforms=$(dirname "$(find /usr/lib -path '*qt6/plugins/platforms/libqxcb.so' | head -n 1)")
without_plugins() {
  unshare -m sh -c 'mount -t tmpfs none "$0" && exec "$@"' "$qtplatforms" "$@"
}

# Ends with status 1 and one line on stderr that holds every text given.
#   expect_refusal NAME ENV-ASSIGNMENT... -- TEXT...
expect_refusal() {
  local name=$1 assignments=() texts=()
  shift
  while [[ $1 != -- ]]; do assignments+=("$1"); shift; done
  shift
  texts=("$@")
  local run=(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${assignments[@]}")
  [[ $name == *"without plugins"* ]] && run=(without_plugins "${run[@]}")
  # As nobody, held to a few processes ("held to N processes": ulimit -u N).
  if [[ $name =~ held\ to\ ([0-9]+)\ process ]]; then
    run=(timeout 20 setpriv --reuid=65534 --regid=65534 --clear-groups
      bash -c "ulimit -u ${BASH_REMATCH[1]} && exec \"\$@\"" held env -u WAYLAND_DISPLAY
      -u QT_QPA_PLATFORM "${assignments[@]}")
  fi
  "${run[@]}" "$program" >/dev/null 2>"$work/err"
  local status=$? message
  message=$(cat "$work/err")
  if [[ $status != 1 ]]; then fail "$name: status $status, not 1: $message"; return; fi
  if [[ $(wc -l <"$work/err") != 1 ]]; then fail "$name: not one line: $message"; return; fi
  for text in "${texts[@]}"; do
    if ! grep -qF -- "$text" <<<"$message"; then fail "$name: no \"$text\" in: $message"; return; fi
  done
  if grep -qi "reinstall" <<<"$message"; then fail "$name: $message"; return; fi
  passed=$((passed + 1))
}

# Shows its window and says nothing on stderr.  With WAYLAND_DEBUG the
# window's requests are logged (its title and its app id, the desktop
# entry's id), and Qt's own warnings would stand out among them.
#   expect_window NAME ENV-ASSIGNMENT...
expect_window() {
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$program" >/dev/null 2>"$work/err" &
  app=$!
  local shown=
  for _ in $(seq 100); do
    if [[ " $* " == *" WAYLAND_DEBUG=client "* ]]; then
      grep -q 'xdg_toplevel@[0-9]*\.set_title("EasterForm")' "$work/err" \
        && grep -q 'xdg_toplevel@[0-9]*\.set_app_id("invalid\.lumak3\.lumak3")' "$work/err" \
        && shown=1
    else
      DISPLAY=$x11 xdotool search --onlyvisible --name '^EasterForm$' >/dev/null 2>&1 && shown=1
    fi
    [[ -n $shown ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  # SIGTERM ends the window in order, and within seconds however the window
  # system's own end goes.
  kill "$app" 2>/dev/null
  local ended=
  for _ in $(seq 150); do kill -0 "$app" 2>/dev/null || { ended=1; break; }; sleep 0.1; done
  [[ -n $ended ]] || kill -9 "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  app=
  if [[ -z $ended ]]; then fail "$name: still running 15 s after SIGTERM"; return; fi
  local notes
  notes=$(grep -v -e '^\[' -e '^ ' "$work/err")
  if [[ -z $shown ]]; then fail "$name: no window: $(head -c 2000 "$work/err")"; return; fi
  if [[ -n $notes ]]; then fail "$name: printed: $notes"; return; fi
  passed=$((passed + 1))
}

# A display that does not answer: a number far above those that servers
# started with -displayfd take (the lowest free one), and none serves now.
silent=5099
while [[ -e /tmp/.X11-unix/X$silent || -e /tmp/.X$silent-lock ]]; do silent=$((silent + 1)); done
silent=":$silent"

expect_refusal "no display" -- "no display to show the window on"
expect_refusal "an X display that does not answer" DISPLAY=$silent -- "\"$silent\"" "DISPLAY" "xvfb-run"
expect_refusal "a Wayland display without a compositor" WAYLAND_DISPLAY=lumak3-none \
  -- '"lumak3-none"' "WAYLAND_DISPLAY"
expect_refusal "neither display answers" DISPLAY=$silent WAYLAND_DISPLAY=lumak3-none \
  -- "\"$silent\"" '"lumak3-none"'
expect_refusal "the platform chosen by the user fails" QT_QPA_PLATFORM=xcb DISPLAY=$silent \
  -- '"xcb"' "\"$silent\""
# (Asked through a shell, as the cases run it: setpriv itself may still
# reach a program that nobody's own processes cannot, below a folder of
# root's alone.)
if [[ $(id -u) == 0 ]] &&
  ! setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'exec "$0" --version' "$program" >/dev/null 2>&1; then
  echo "skipped: a few threads only (nobody cannot run $program from here)"
elif [[ $(id -u) == 0 ]]; then
  # Qt makes threads of its own and, where one cannot be made, waits for
  # ever: held to one process, or to two or three (Qt's threads but not its
  # session bus's), the window is refused in one line.
  for processes in 1 2 3; do
    expect_refusal "held to $processes processes, on a display that answers" DISPLAY="$x11" -- \
      "cannot show the window" "ulimit -u" "--write"
  done
fi
expect_window "Wayland alone" WAYLAND_DISPLAY=lumak3-wayland WAYLAND_DEBUG=client
expect_window "an X display, and a Wayland display without a compositor" \
  DISPLAY="$x11" WAYLAND_DISPLAY=lumak3-none
if without_plugins true 2>/dev/null; then
  expect_refusal "Wayland alone, without plugins" WAYLAND_DISPLAY=lumak3-wayland \
    -- '"lumak3-wayland"' "qt6-wayland"
  expect_refusal "X11 alone, without plugins" DISPLAY="$x11" -- "\"$x11\"" "libqt6gui6"
else
  echo "skipped: the cases without plugins need a mount namespace (unshare -m)"
fi
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
