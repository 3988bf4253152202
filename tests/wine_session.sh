#!/bin/sh
# wine_session.sh start|stop WINESERVER WINE [DISPLAY-DIR]
# One Wine server, and the services of its session, for a whole CTest run
# (WINEPREFIX given in the environment).  They live on in the background
# with their output sent nowhere: a test whose Wine started them would
# otherwise keep CTest waiting on its output until the server ends.
# With DISPLAY-DIR, the session also gets an X display of its own (Xvfb),
# whose number is written to DISPLAY-DIR/display for the window's tests:
# Wine's desktop process serves the display it started on, so every window
# of the session goes there.
set -eu
case "$1" in
  start)
    if [ -n "${4:-}" ] && command -v Xvfb >/dev/null; then
      # A server left by the build's test discovery, or by an earlier run,
      # may hold a desktop made without a display: ended, so that this
      # session's desktop is made on its own display.
      "$2" -k 2>/dev/null || true
      timeout 10 "$2" -w || true
      mkdir -p "$4"
      rm -f "$4/display"
      setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$4/display" \
        </dev/null >/dev/null 2>&1 &
      echo $! >"$4/xvfb.pid"
      for _ in $(seq 100); do [ -s "$4/display" ] && break; sleep 0.1; done
      [ -s "$4/display" ] || { echo "wine_session.sh: Xvfb gave no display number within 10 s" >&2; exit 1; }
      DISPLAY=":$(cat "$4/display")"
      export DISPLAY
    else
      # A server left by the build's test discovery ends by itself within
      # seconds; one already kept for a run (a repeated CTest) stays in use.
      timeout 10 "$2" -w || true
    fi
    "$2" -p </dev/null >/dev/null 2>&1 || true
    # (Making a prefix takes some seconds, more on a loaded machine.)
    timeout -k 5 150 "$3" wineboot --init </dev/null >/dev/null 2>&1 ||
      { echo "wine_session.sh: wineboot --init did not end well within 150 s (status $?)" >&2; exit 1; }
    # Without a window manager, Wine's X11 driver should place the windows
    # itself: a managed window waits some seconds for a manager each time.
    timeout -k 5 60 "$3" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 ||
      { echo "wine_session.sh: reg add did not end well within 60 s (status $?)" >&2; exit 1; } ;;
  stop)
    timeout 30 "$2" -k || true
    if [ -n "${4:-}" ] && [ -s "$4/xvfb.pid" ]; then
      # Gone before the display number is given up (not a child here: polled).
      pid=$(cat "$4/xvfb.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && echo "wine_session.sh: Xvfb still up 5 s after SIGTERM" >&2
      rm -f "$4/xvfb.pid" "$4/display"
    fi ;;
esac
