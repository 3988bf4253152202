#!/usr/bin/env bash
# The built program as a user meets it, under Xvfb, in an empty directory.
#   end_to_end.sh PROGRAM SCENARIO CLOSE-REQUEST
# Scenarios:
#   enter-finished-altc  Enter, "Finished", Enter, the file, Alt+C ends it
#   escape-stops         a long run's progress box, Escape: the earlier table stays,
#                        and the keyboard is the form's again
#   sigterm              SIGTERM during a run: the earlier table, no stray file,
#                        the status a SIGTERM gives
#   window-destroyed     the window destroyed from outside: the program ends
#   close-box-during-run the close box while the progress box is up: the run
#                        stops, the earlier table stays, the program ends
#   close-box-in-place   the close box once a table saved in place is complete
#                        and being copied over the earlier one, too late to
#                        stop: the window goes at once, the program ends once
#                        the table is in place, whole
#   display-lost         the window's X connection killed during a run: the
#                        run stops, the earlier table stays, the program ends
#   double-enter-on-stop Enter twice on the progress box while the window is
#                        busy: the first stops the run, the second starts
#                        nothing; an Enter after the stop starts a run at once
#   type-after-stop      keys typed every 20 ms from Escape on: every one typed
#                        after the box closed reaches the field, in order
#   enter-after-stop     Enter as soon as the progress box has gone after
#                        Escape: the run starts again
#   keys-made-before     keys that come after what they were made for: one
#                        made before the progress box showed stops nothing,
#                        one made before the stop starts nothing, one made
#                        before "Finished" showed leaves it up
#   desktop-identity     WM_CLASS is the desktop entry's id, and the window has an icon
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
program=$(realpath "$1")
scenario=$2
close_request=${3:-}
x_keys=${4:-}
work=$(mktemp -d)
# Xvfb is waited for as well: its display number is free for the next test
# only once it is gone (a server still closing its sockets answers, or
# fails, the next test's program in place of that test's own server).
cleanup() {
  [[ -n "${app:-}" ]] && kill -CONT "$app" 2>/dev/null && kill "$app" 2>/dev/null || true
  [[ -n "${watcher:-}" ]] && kill "$watcher" 2>/dev/null || true
  if [[ -n "${xvfb:-}" ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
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

# shellcheck source=support/window_waits.sh
source "$(dirname "$(realpath "$0")")/support/window_waits.sh"
# Types a first year and a number of years into the form and presses Enter.
start_run() {
  xdotool windowfocus --sync "$form"
  xdotool key ctrl+a; xdotool type -- "$1"
  xdotool key Tab ctrl+a; xdotool type -- "$2"
  xdotool key Return
}

mkdir "$work/run"
cd "$work/run"
if [[ "$scenario" == close-box-in-place ]]; then
  # 50 MB of an earlier table with a second name: saved over in place, its
  # content copied aside first, a megabyte every 100 ms.
  head -c 50000000 /dev/zero | tr '\0' 'x' >LUMAK3.REZ
  ln LUMAK3.REZ other-name
elif [[ "$scenario" != enter-finished-altc ]]; then
  echo "earlier table" >LUMAK3.REZ
fi
# A long run: two million years, 66 MB, written with every write of the
# file held up (SLOW_WRITES_LIBRARY, tests/support/SlowWrites.c), so that
# no scenario lets the run finish however fast the machine.
long_first=1000000
long_count=2000000
preload=()
[[ "$scenario" == enter-finished-altc ]] ||
  preload=(env LD_PRELOAD="${SLOW_WRITES_LIBRARY:?the slow-writes library}"
    SLOW_WRITES_STARTED="$work/writing" SLOW_WRITES_IN_PLACE="$work/in-place")
"${preload[@]}" "$program" 2>"$work/app.log" &
app=$!
form=$(wait_window EasterForm) ||
  fail "no EasterForm window; program $(kill -0 "$app" 2>/dev/null && echo running || echo ended): $(cat "$work/app.log")"

case "$scenario" in
  enter-finished-altc)
    xdotool windowfocus --sync "$form"
    xdotool key Return
    # (The table takes its name whole: there is none before.)
    box=$(wait_finished lumak3 test -f LUMAK3.REZ) || fail "no LUMAK3.REZ, or no \"Finished\" box"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_gone lumak3 || fail "the \"Finished\" box stayed"
    lines=$(grep -c $'\r$' LUMAK3.REZ)
    [[ "$lines" == 108 ]] || fail "LUMAK3.REZ has $lines CR LF lines, not 108"
    sed -n 8p LUMAK3.REZ | grep -q $'^      1950       2 April\r$' || fail "first row: $(sed -n 8p LUMAK3.REZ)"
    # A press that comes while Start's handler runs starts nothing, and the
    # handler ends just after its box: on a loaded machine keys sent at once
    # can reach the window before that.  The window's thread waiting for
    # events again (poll or ppoll on x86-64) is the sign that it has.
    for _ in $(seq 100); do
      grep -qE '^(7|271) ' "/proc/$app/syscall" 2>/dev/null && break
      sleep 0.05
    done
    xdotool windowfocus --sync "$form"
    xdotool key alt+c
    wait_ended "Alt+C"
    wait "$app" || fail "program exited with status $?"
    ;;
  escape-stops)
    start_run "$long_first" "$long_count"
    box=$(wait_window lumak3) || fail "no progress box"
    xdotool windowfocus --sync "$box"
    xdotool key Escape
    wait_gone lumak3 || fail "the progress box stayed after Escape"
    sleep 0.3
    xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 && fail "a box followed the stop"
    expect_earlier_table_alone
    kill -0 "$app" 2>/dev/null || fail "program ended"
    # The keyboard is the form's again, in the field it was in (the number
    # of years, where Enter started the run), with no window manager to give
    # it back: typing there at once, in the field before it, and Enter start
    # the run typed.
    xdotool key ctrl+a; xdotool type -- 1
    xdotool key shift+Tab ctrl+a; xdotool type -- 2024
    xdotool key Return
    box=$(wait_finished lumak3 grep -q $'^      2024      24 March\r$' LUMAK3.REZ) ||
      fail "the keys after the stop reached no field: $(sed -n 8p LUMAK3.REZ)"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_gone lumak3 || fail "the \"Finished\" box stayed"
    sed -n 8p LUMAK3.REZ | grep -q $'^      2024      24 March\r$' || fail "not the table typed: $(sed -n 8p LUMAK3.REZ)"
    ;;
  sigterm)
    start_run "$long_first" "$long_count"
    wait_window lumak3 >/dev/null || fail "no progress box"
    kill -TERM "$app"
    wait_ended "SIGTERM"
    # Ended in order, the run stopped first, then as the signal ends it.
    status=0
    wait "$app" || status=$?
    [[ $status == 143 ]] || fail "status $status after SIGTERM, not 143"
    app=
    expect_earlier_table_alone
    ;;
  window-destroyed)
    xdotool windowclose "$form"
    wait_ended "its window was destroyed"
    app=
    expect_earlier_table_alone
    ;;
  close-box-during-run)
    start_run "$long_first" "$long_count"
    wait_window lumak3 >/dev/null || fail "no progress box"
    "$close_request" "$form"
    wait_ended "the close box during a run"
    wait "$app" || fail "program exited with status $?"
    app=
    expect_earlier_table_alone
    ;;
  close-box-in-place)
    start_run 2000 20000
    for _ in $(seq 600); do [[ -e "$work/in-place" ]] && break; sleep 0.05; done
    [[ -e "$work/in-place" ]] || fail "the table was not saved in place"
    "$close_request" "$form"
    # Gone within a second, while the copies take some five.
    for _ in $(seq 10); do
      xdotool search --onlyvisible --name '^(EasterForm|lumak3)$' >/dev/null 2>&1 || break
      sleep 0.1
    done
    xdotool search --onlyvisible --name '^(EasterForm|lumak3)$' >/dev/null 2>&1 &&
      fail "a window stayed up while the table was put in place"
    kill -0 "$app" 2>/dev/null || fail "the program ended before its table was in place"
    wait_ended "the close box while the table was put in place"
    wait "$app" || fail "program exited with status $?"
    app=
    # The new table, whole, under both names; nothing else.
    [[ "$(ls -A | tr '\n' ' ')" == "LUMAK3.REZ other-name " ]] || fail "directory holds: $(ls -A | tr '\n' ' ')"
    [[ LUMAK3.REZ -ef other-name ]] || fail "LUMAK3.REZ is no longer the file other-name names"
    lines=$(grep -c $'\r$' LUMAK3.REZ)
    [[ "$lines" == 20008 ]] || fail "LUMAK3.REZ has $lines CR LF lines, not 20008"
    sed -n 8p LUMAK3.REZ | grep -q $'^      2000      23 April\r$' || fail "first row: $(sed -n 8p LUMAK3.REZ)"
    ;;
  display-lost)
    start_run "$long_first" "$long_count"
    wait_window lumak3 >/dev/null || fail "no progress box"
    xdotool windowkill "$form"
    started=$EPOCHREALTIME
    for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "the program still runs 5 s after its display went"
    status=0
    wait "$app" || status=$?
    app=
    grep -q 'The X11 connection broke' "$work/app.log" || fail "Qt saw no broken connection: $(cat "$work/app.log")"
    [[ $status == 1 ]] || fail "status $status once the display went, not Qt's 1"
    expect_earlier_table_alone
    printf 'earlier table\n' | cmp -s - LUMAK3.REZ || fail "LUMAK3.REZ is not the earlier table byte for byte"
    echo "ended $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }') s after its display went"
    ;;
  double-enter-on-stop)
    start_run "$long_first" "$long_count"
    box=$(wait_window lumak3) || fail "no progress box"
    xdotool windowfocus --sync "$box"
    # Both pressed before the window takes the first (it is held up): the
    # second comes once the first has stopped the run, to the box or to the
    # form after it, and starts nothing.
    kill -STOP "$app"
    xdotool key --delay 100 Return Return
    kill -CONT "$app"
    wait_gone lumak3 || fail "the progress box stayed after Enter"
    sleep 1
    xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 && fail "the second Enter started a run"
    expect_earlier_table_alone
    kill -0 "$app" 2>/dev/null || fail "program ended"
    # Enter pressed now, in the field that has the keyboard again, starts a
    # run at once.
    xdotool key Return
    box=$(wait_window lumak3) || fail "an Enter after the stop started no run"
    xdotool windowfocus --sync "$box"
    xdotool key Escape
    wait_gone lumak3 || fail "the progress box stayed after Escape"
    expect_earlier_table_alone
    ;;
  type-after-stop)
    start_run "$long_first" "$long_count"
    box=$(wait_window lumak3) || fail "no progress box"
    xdotool windowfocus --sync "$box"
    # Every key that the box and the form receive, with the server's time of
    # it, and when the box closes.
    "$x_keys" keys "$box" "$form" >"$work/keys" &
    watcher=$!
    for _ in $(seq 100); do grep -q '^ready$' "$work/keys" && break; sleep 0.1; done
    grep -q '^ready$' "$work/keys" || fail "x_keys did not start"
    # Escape, then a key about every 20 ms (xdotool type presses one every
    # half of its delay).
    typed=abcdefghijklmnopqrstuvwxyz0123456789
    xdotool key Escape type --delay 40 "$typed"
    wait_gone lumak3 || fail "the progress box stayed after Escape"
    sleep 0.5
    kill "$watcher"
    wait "$watcher" 2>/dev/null || true
    watcher=
    # What the field holds, through the clipboard: the number of years it
    # had (2000000) and what reached it after, or only that where the text
    # was selected.
    xdotool key ctrl+a ctrl+c
    field=$("$x_keys" clipboard) || fail "the field's text could not be read"
    landed=${field#2000000}
    expect_earlier_table_alone
    read -r escape closed after first_landed < <(awk -v typed="$typed" -v landed="$landed" '
      $1 == "key" && $3 == "0xff1b" && !escape { escape = $2 }
      $1 == "closed" { closed = $2 }
      $1 == "key" && length($3) == 1 { n++; time[n] = $2 }
      END {
        first = n - length(landed) + 1
        for (i = 1; i <= n; i++) if (time[i] > closed) after++
        print escape, closed, after + 0, (length(landed) ? time[first] - escape : -1)
      }' "$work/keys")
    seen=$(grep -c '^key [0-9]* [a-z0-9] ' "$work/keys" || true)
    echo "the box closed $((closed - escape)) ms after Escape; ${#landed} of ${#typed} keys reached the field, $after typed after it closed; the first that reached it was typed $first_landed ms after Escape"
    [[ $seen == "${#typed}" ]] || fail "$seen of the ${#typed} keys typed reached a window: $(tr '\n' ' ' <"$work/keys")"
    [[ "$typed" == *"$landed" ]] || fail "the field holds \"$field\", not what was typed last, in order"
    ((${#landed} >= after)) ||
      fail "$((after - ${#landed})) of the $after keys typed after the box closed were lost: the field holds \"$field\""
    ;;
  enter-after-stop)
    start_run "$long_first" "$long_count"
    box=$(wait_window lumak3) || fail "no progress box"
    xdotool windowfocus --sync "$box"
    xdotool key Escape
    escaped=${EPOCHREALTIME/./}
    for _ in $(seq 500); do
      xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 || break
      sleep 0.01
    done
    gone=${EPOCHREALTIME/./}
    # Enter as soon as the box has gone, in the field that has the keyboard
    # again: the run starts again at once.
    xdotool key Return
    entered=${EPOCHREALTIME/./}
    echo "Enter $(((entered - escaped) / 1000)) ms after Escape, $(((entered - gone) / 1000)) ms after the box was seen gone"
    box=$(wait_window lumak3) || fail "an Enter just after the stop started no run"
    xdotool windowfocus --sync "$box"
    xdotool key Escape
    wait_gone lumak3 || fail "the progress box stayed after Escape"
    expect_earlier_table_alone
    ;;
  keys-made-before)
    start_run "$long_first" "$long_count"
    during=$("$x_keys" time)
    box=$(wait_window lumak3) || fail "no progress box"
    # Enter made as the run began, before the box showed, sent to the box.
    "$x_keys" press "$box" Return "$((during + 1))"
    sleep 0.5
    xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 ||
      fail "an Enter made before the progress box showed stopped the run"
    xdotool windowfocus --sync "$box"
    before_stop=$("$x_keys" time)
    xdotool key Escape
    wait_gone lumak3 || fail "the progress box stayed after Escape"
    # Enter made before the stop, sent to the form some time after it.
    sleep 0.5
    "$x_keys" press "$form" Return "$before_stop"
    sleep 1
    xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 &&
      fail "an Enter made before the stop started a run"
    expect_earlier_table_alone
    # Enter made before "Finished" showed, sent to it.
    xdotool windowfocus --sync "$form"
    xdotool key shift+Tab ctrl+a; xdotool type -- 2024
    xdotool key Tab ctrl+a; xdotool type -- 1
    before_box=$("$x_keys" time)
    xdotool key Return
    box=$(wait_finished lumak3 grep -q $'^      2024      24 March\r$' LUMAK3.REZ) ||
      fail "no \"Finished\" box for 2024"
    "$x_keys" press "$box" Return "$before_box"
    sleep 0.5
    xdotool search --onlyvisible --name '^lumak3$' >/dev/null 2>&1 ||
      fail "an Enter made before \"Finished\" showed dismissed it"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    wait_gone lumak3 || fail "the \"Finished\" box stayed after Enter"
    ;;
  desktop-identity)
    id=invalid.lumak3.lumak3
    wm_class=$(xprop -id "$form" WM_CLASS)
    [[ "$wm_class" == "WM_CLASS(STRING) = \"$id\", \"$id\"" ]] || fail "$wm_class"
    icon=$(xprop -id "$form" _NET_WM_ICON)
    grep -q 'Icon (' <<<"$icon" || fail "no _NET_WM_ICON: $(head -n 1 <<<"$icon")"
    xdotool windowfocus --sync "$form"
    xdotool key alt+c
    wait_ended "Alt+C"
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
app=
echo "1 passed, 0 failed"
