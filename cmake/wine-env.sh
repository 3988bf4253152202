#!/bin/sh
# wine-env.sh DISPLAY-DIR COMMAND [ARGUMENT...]
# Runs a command with the X display of the test run's Wine session, where it
# has one (its number in DISPLAY-DIR/display).  Wine starts a session's
# desktop with the display of whichever program first needs one, and a
# desktop started without a display makes no windows for any later program:
# so every Wine program of the session gets the session's display.
set -eu
if [ -s "$1/display" ]; then
  DISPLAY=":$(cat "$1/display")"
  export DISPLAY
fi
shift
exec "$@"
