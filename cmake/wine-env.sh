#!/bin/sh
# wine-env.sh SESSION-DIR COMMAND [ARGUMENT...]
# Runs one of a Windows build tree's run-time tests, as the tree's Wine
# session (SESSION-DIR) has it:
# - where the tree's probe (tests/wine_probe.sh) found that this machine
#   cannot run the tree's programs, the test is skipped (status 77, which
#   CTest counts as skipped) with the probe's cause, and nothing is run;
# - with the X display of the session, where it has one (its number in
#   SESSION-DIR/display).  Wine starts a session's desktop with the display
#   of whichever program first needs one, and a desktop started without a
#   display makes no windows for any later program: so every Wine program
#   of the session gets the session's display.
set -eu
if [ -s "$1/cannot-run" ]; then
  echo "skipped: $(cat "$1/cannot-run")"
  exit 77
fi
if [ -s "$1/display" ]; then
  DISPLAY=":$(cat "$1/display")"
  export DISPLAY
fi
shift
# A test program of GoogleTest's that crashes (SIGSEGV) after it has said
# that its tests passed is run once more, and that is said: 32-bit Wine
# can crash in its own thread teardown as a process exits, and does so here
# about once in some hundred runs on a loaded machine (docs/windows.md).
# The programs' own exit is held to no crash by the soak tests.
case " $* " in
  *" --gtest_filter="*) ;;
  *) exec "$@" ;;
esac
out=$(mktemp)
status=0
"$@" >"$out" 2>&1 || status=$?
cat "$out"
if [ "$status" = 139 ] && grep -q '^\[  PASSED  \]' "$out"; then
  rm -f "$out"
  echo "wine-env.sh: Wine crashed (SIGSEGV) as the test program exited, after its tests passed: run once more"
  exec "$@"
fi
rm -f "$out"
exit "$status"
