#!/usr/bin/env bash
# The Windows build's window as a user meets it, under Xvfb and Wine, in an
# empty directory, driven with xdotool.  WINEPREFIX, the Wine server and the
# X display (its number in DISPLAY-DIR/display) are the test run's.
#   end_to_end_windows.sh WINE PROGRAM FIXTURES-DIR SCENARIO DISPLAY-DIR
# Scenarios:
#   enter-finished-altc  Enter, "Finished" titled Lumak3, Enter, the file's
#                        bytes, Alt+C ends it
#   tab-escape           Tab goes Edit1, Edit2, Start, Cancel and round;
#                        Escape does nothing; Alt+S starts
#   escape-stops         a long run's progress box, Escape: the earlier table
#                        stays, nothing else is left, the window stays, and
#                        the keyboard is the form's again, in the field it
#                        was in, without a click
#   type-after-stop      Escape, and typing as soon as the progress box has
#                        gone: every key reaches the fields, and Enter
#                        starts the run typed
#   close-box-during-run the form's close box while the progress box is up:
#                        the run stops, the earlier table stays, the program
#                        ends
#   arguments            the window program given /write or --bogus: a box,
#                        no window, status 2 once it is dismissed; given /?,
#                        the help; given --write -o -, the same table as the
#                        console program; started without a console, its
#                        help, version and a run's failure in a box
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
wine=$1
program=$(realpath "$2")
fixtures=$(realpath "$3")
scenario=$4
displays=$5
work=$(mktemp -d)
cleanup() {
  if [[ -n "${app:-}" ]]; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ -s "$displays/display" ]] || fail "the Wine session has no X display (is Xvfb installed?)"
export DISPLAY=":$(cat "$displays/display")"

# shellcheck source=support/window_waits.sh
source "$(dirname "$(realpath "$0")")/support/window_waits.sh"
# Makes the form the active window again after a box, as a user does: a
# click on an empty part of it.  (Wine without a window manager does not
# always hand the activation back to the box's owner by itself.)
activate_form() {
  sleep 0.3
  xdotool mousemove --window "$form" 20 60 click 1
  sleep 0.3
}
# Types into the focused field, whose text Tab has selected.
type_over() { xdotool type --delay 20 -- "$1"; }
# Dismisses the "Finished" box of the run that writes the table of the
# fixture given.
expect_finished() { # fixture
  box=$(wait_finished Lumak3 cmp -s LUMAK3.REZ "$fixtures/$1") ||
    fail "no \"Finished\" box, or LUMAK3.REZ is not $1: $(head -c 200 LUMAK3.REZ 2>&1)"
  timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
  xdotool key Return
  wait_gone Lumak3 || fail "the \"Finished\" box stayed"
}

# The far years -2000000000 + 200000000, a table of 6.6 GB that no
# scenario lets the run finish, started with Enter in the second field: its
# progress box, and its new table beside the earlier one.
start_long_run() {
  type_over -2000000000
  xdotool key Tab; type_over 200000000
  xdotool key Return
  box=$(wait_window Lumak3) || fail "no progress box"
  [[ $(ls -A | wc -l) == 2 ]] || fail "no run under way: $(ls -A | tr '\n' ' ')"
}

mkdir "$work/run"
cd "$work/run"
if [[ "$scenario" == arguments ]]; then
  timeout 60 "$wine" "$program" '/?' >"$work/help" 2>&1 || fail "/? ended with status $?"
  grep -qF -- '-f, --first=YEAR' "$work/help" || fail "/? shows no help: $(head -c 300 "$work/help")"
  timeout 60 "$wine" "$program" --write -f 2024 -n 1 -o - >"$work/table" 2>/dev/null ||
    fail "--write -o - ended with status $?"
  cmp -s "$work/table" "$fixtures/LUMAK3-2024-2025.REZ" || fail "--write -o - gave another table"
  # A stray argument, and an option the command line does not know.
  for argument in /write --bogus; do
    "$wine" "$program" "$argument" >"$work/app.log" 2>&1 &
    app=$!
    box=$(wait_window Lumak3) || fail "no box for $argument: $(cat "$work/app.log")"
    xdotool search --onlyvisible --name '^EasterForm$' >/dev/null 2>&1 && fail "the window opened for $argument"
    timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
    xdotool key Return
    wait_ended "OK on the box for $argument"
    got=0
    wait "$app" || got=$?
    app=
    [[ $got == 2 ]] || fail "status $got after the box for $argument, not 2"
    [[ -z "$(ls -A)" ]] || fail "files left: $(ls -A)"
  done
  # Started without a console (start.exe gives it none, as Explorer, a
  # shortcut or the Run box do): the help, the version and a run's failure
  # in a box, with the console program's status.
  for entry in "/?:0" "--help:0" "--version:0" "--write -o Q:\\x.rez:1"; do
    arguments=${entry%:*} status=${entry##*:}
    # shellcheck disable=SC2086
    "$wine" start /wait /unix "$program" $arguments >"$work/app.log" 2>&1 &
    app=$!
    box=$(wait_window Lumak3) || fail "no box for $arguments without a console: $(cat "$work/app.log")"
    timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
    xdotool key Return
    wait_ended "OK on the box for $arguments"
    got=0
    wait "$app" || got=$?
    app=
    [[ $got == "$status" ]] || fail "status $got after the box for $arguments, not $status"
  done
  echo "1 passed, 0 failed"
  exit 0
fi
long_run=0
[[ "$scenario" == escape-stops || "$scenario" == type-after-stop || "$scenario" == close-box-during-run ]] &&
  long_run=1
((long_run)) && echo "earlier table" >LUMAK3.REZ
"$wine" "$program" >"$work/app.log" 2>&1 &
app=$!
form=$(wait_window EasterForm) ||
  fail "no EasterForm window; program $(kill -0 "$app" 2>/dev/null && echo running || echo ended): $(cat "$work/app.log")"
timeout 10 xdotool windowfocus --sync "$form" || fail "the form took no focus within 10 s"

case "$scenario" in
  enter-finished-altc)
    xdotool key Return
    expect_finished LUMAK3-1950-2050.REZ
    cmp -s LUMAK3.REZ "$fixtures/LUMAK3-1950-2050.REZ" || fail "LUMAK3.REZ differs from the fixture"
    activate_form
    xdotool key alt+c
    wait_ended "Alt+C"
    wait "$app" || fail "program exited with status $?"
    ;;
  tab-escape)
    # From the first field: Tab to the second, then Start, Cancel and back
    # to the first; each field's text is selected as Tab enters it.
    xdotool key Tab; type_over 1
    xdotool key Tab Tab Tab; type_over 2024
    xdotool key Escape
    sleep 0.5
    xdotool search --onlyvisible --name '^EasterForm$' >/dev/null || fail "Escape closed the window"
    xdotool key alt+s
    expect_finished LUMAK3-2024-2025.REZ
    cmp -s LUMAK3.REZ "$fixtures/LUMAK3-2024-2025.REZ" ||
      fail "the table is not that of 2024 + 1: $(sed -n '8,$p' LUMAK3.REZ | head -3)"
    activate_form
    xdotool key alt+c
    wait_ended "Alt+C"
    ;;
  escape-stops)
    start_long_run
    timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
    xdotool key Escape
    wait_gone Lumak3 || fail "the progress box stayed after Escape"
    sleep 0.5
    xdotool search --onlyvisible --name '^Lumak3$' >/dev/null 2>&1 && fail "a box followed the stop"
    expect_earlier_table_alone
    kill -0 "$app" 2>/dev/null || fail "program ended"
    # The keyboard is the form's again, in the field it was in (the number
    # of years, where Enter started the run), its text selected, with no
    # window manager to give it back and no click: typing there, in the
    # field before it, and Enter start the run typed.
    type_over 1
    xdotool key shift+Tab; type_over 2024
    xdotool key Return
    box=$(wait_finished Lumak3 cmp -s LUMAK3.REZ "$fixtures/LUMAK3-2024-2025.REZ") ||
      fail "the keys after the stop reached no field: $(sed -n '8,$p' LUMAK3.REZ | head -3)"
    timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
    xdotool key Return
    wait_gone Lumak3 || fail "the \"Finished\" box stayed"
    activate_form
    xdotool key alt+c
    wait_ended "Alt+C"
    ;;
  type-after-stop)
    start_long_run
    timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
    xdotool key Escape
    escaped=${EPOCHREALTIME/./}
    for _ in $(seq 500); do
      xdotool search --onlyvisible --name '^Lumak3$' >/dev/null 2>&1 || break
      sleep 0.01
    done
    gone=${EPOCHREALTIME/./}
    # At once, in the field that has the keyboard again, its text selected.
    type_over 1
    xdotool key shift+Tab; type_over 2024
    xdotool key Return
    echo "typing began $(((gone - escaped) / 1000)) ms after Escape, as the box was seen gone"
    expect_finished LUMAK3-2024-2025.REZ
    activate_form
    xdotool key alt+c
    wait_ended "Alt+C"
    ;;
  close-box-during-run)
    start_long_run
    # The close box Wine draws at the right end of the form's title bar.
    width=$(xdotool getwindowgeometry "$form" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    xdotool mousemove --window "$form" $((width - 12)) 10 click 1
    wait_ended "the close box during a run"
    wait "$app" || fail "program exited with status $?"
    app=
    expect_earlier_table_alone
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
app=
echo "1 passed, 0 failed"
