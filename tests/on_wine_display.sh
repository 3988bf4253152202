#!/bin/sh
# on_wine_display.sh DISPLAY-DIR WINE PROGRAM [ARGUMENT...]
# Runs a Windows program under Wine on the X display of the Wine session
# (its number in DISPLAY-DIR/display), where its windows can be made.
set -eu
[ -s "$1/display" ] || { echo "the Wine session has no X display (is Xvfb installed?)" >&2; exit 1; }
DISPLAY=":$(cat "$1/display")"
export DISPLAY
shift
exec "$@"
