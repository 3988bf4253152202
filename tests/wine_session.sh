#!/bin/sh
# wine_session.sh start|stop WINESERVER WINE
# One Wine server, and the services of its session, for a whole CTest run
# (WINEPREFIX given in the environment).  They live on in the background
# with their output sent nowhere: a test whose Wine started them would
# otherwise keep CTest waiting on its output until the server ends.
set -eu
case "$1" in
  start)
    # A server left by the build's test discovery ends by itself within
    # seconds; one already kept for a run (a repeated CTest) stays in use.
    timeout 10 "$2" -w || true
    "$2" -p </dev/null >/dev/null 2>&1 || true
    "$3" wineboot --init </dev/null >/dev/null 2>&1 ;;
  stop)
    "$2" -k || true ;;
esac
