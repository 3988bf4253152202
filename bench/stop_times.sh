#!/usr/bin/env bash
# How soon a stop ends a long run: the 200,000,001 years from -2000000000
# (some 7 GB), stopped after 0.5, 1 and 2 s and during its final sync, by
# SIGTERM on the command line and by Escape in the window, and the window's
# close box during a run; with the time the file system then takes to give
# back the room that the stopped run had taken.
#   bench/stop_times.sh PROGRAM [DIRECTORY] [ROUNDS]
# DIRECTORY is where the table goes (default: a new one under the working
# directory, on the disk a user's table would go to); ROUNDS times each
# (default 3), the median of which is given.  Needs Xvfb and xdotool for the
# window, and some 7 GB free.  The final sync is seen, and held for 2 s as
# a slow disk's would be, by the build's tests/support/libslow_writes.so,
# preloaded (with no delay for the writes): it marks the run's first fsync
# as it begins.
set -euo pipefail
program=$(realpath "$1")
directory=${2:-}
rounds=${3:-3}
first=-2000000000
count=200000000
if [[ -z "$directory" ]]; then
  directory=$(mktemp -d "$PWD/stop-times.XXXXXX")
  made=$directory
fi
cd "$directory"
work=$(mktemp -d)
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work" ${made:+"$made"}
  true
}
trap cleanup EXIT

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
free_bytes() { df --output=avail -B1 . | tail -n 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Waits until the file system has given back all but 64 MB of what the
# stopped run had taken; prints the seconds since $1.
wait_room_back() {
  local started=$1 i
  for ((i = 0; i < 6000; i++)); do
    (($(free_bytes) >= baseline - 64 * 1024 * 1024)) && break
    sleep 0.01
  done
  since "$started"
}

# The run's final sync, as the preloaded library marks it.
marker=$work/syncing
sync_seen=(env LD_PRELOAD="$(dirname "$program")/tests/support/libslow_writes.so"
  SLOW_WRITES_MS=0 SLOW_WRITES_SYNCING="$marker" SLOW_WRITES_SYNC_MS=2000)
# Starts the program; with "sync", so that its final sync is seen.
start() { # when, arguments
  local when=$1
  shift
  rm -f "$marker"
  if [[ $when == sync ]]; then
    "${sync_seen[@]}" "$program" "$@" 2>/dev/null &
  else
    "$program" "$@" 2>/dev/null &
  fi
}
# Waits until the time to stop: $1 seconds, or the final sync of process $2.
wait_moment() {
  if [[ $1 != sync ]]; then
    sleep "$1"
    return 0
  fi
  while kill -0 "$2" 2>/dev/null; do
    [[ -e "$marker" ]] && return 0
    sleep 0.001
  done
  echo "the run ended before its final sync was seen" >&2
  return 1
}
# Puts the earlier table back, should a stop have come too late.
earlier_table_back() {
  if [[ $(head -c 13 LUMAK3.REZ) != "earlier table" ]]; then
    echo "earlier table" >LUMAK3.REZ
    wait_room_back "$(now)" >/dev/null
  fi
}

echo "earlier table" >LUMAK3.REZ
baseline=$(free_bytes)
[[ -e "${sync_seen[1]#LD_PRELOAD=}" ]] || { echo "no ${sync_seen[1]#LD_PRELOAD=}" >&2; exit 1; }

# ---- The command line: SIGTERM, then the process's end and the room's.
command_line() { # when: seconds, or "sync"
  local when=$1 started pid status
  start "$when" --write -f "$first" -n "$count"
  pid=$!
  wait_moment "$when" "$pid" || return 0
  started=$(now)
  kill -TERM "$pid"
  wait "$pid" && status=0 || status=$?
  echo "$(since "$started") $(wait_room_back "$started") $status"
  earlier_table_back
}

# ---- The window, under Xvfb: Escape on the progress box, or the close box,
# then the time until the box, or the window, is gone.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
close_request=$(dirname "$program")/tests/close_request

shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
wait_shown() {
  local id i
  for ((i = 0; i < 3000; i++)); do
    id=$(shown "$1") && [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.01
  done
  return 1
}
wait_hidden() {
  local i
  for ((i = 0; i < 30000; i++)); do
    [[ -z "$(shown "$1")" ]] && return 0
    sleep 0.001
  done
  return 1
}

window() { # when: seconds, or "sync"; how: escape or close-box
  local when=$1 how=$2 form box started answered
  start "$when"
  app=$!
  form=$(wait_shown '^EasterForm$') || { echo "no window" >&2; return 1; }
  xdotool windowfocus --sync "$form"
  xdotool key ctrl+a; xdotool type -- "$first"
  xdotool key Tab ctrl+a; xdotool type -- "$count"
  xdotool key Return
  wait_moment "$when" "$app" || return 0
  if [[ $how == escape ]]; then
    box=$(wait_shown '^lumak3$') || { echo "no progress box" >&2; return 1; }
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    started=$(now)
    xdotool key Escape
    wait_hidden '^lumak3$'
    answered=$(since "$started")
    "$close_request" "$form"
  else
    started=$(now)
    "$close_request" "$form"
    wait_hidden '^EasterForm$'
    answered=$(since "$started")
  fi
  wait "$app" 2>/dev/null || true
  app=
  echo "$answered $(wait_room_back "$started")"
  earlier_table_back
}

report() { # title, then lines of "answer room [status]"
  local title=$1 lines statuses
  lines=$(cat)
  statuses=$(cut -s -d' ' -f3 <<<"$lines" | sort | uniq -c |
    awk '{ printf "%s%s x%s", n++ ? ", " : "  statuses ", $2, $1 }')
  printf '%-52s %6s s, the room back after %6s s%s\n' "$title" \
    "$(cut -d' ' -f1 <<<"$lines" | median)" "$(cut -d' ' -f2 <<<"$lines" | median)" "$statuses"
}
at() { [[ $1 == sync ]] && echo "in a 2 s final sync" || echo "after $1 s"; }

echo "The run of $count years from $first in $directory; medians of $rounds:"
for when in 0.5 1 2 sync; do
  for ((r = 0; r < rounds; r++)); do command_line "$when"; done |
    report "SIGTERM $(at "$when"): the process ends after"
done
for when in 0.5 1 2 sync; do
  for ((r = 0; r < rounds; r++)); do window "$when" escape; done |
    report "Escape $(at "$when"): the progress box goes after"
done
for when in 1; do
  for ((r = 0; r < rounds; r++)); do window "$when" close-box; done |
    report "The close box $(at "$when"): the window goes after"
done
[[ $(cat LUMAK3.REZ) == "earlier table" ]] || echo "the earlier table did not stay" >&2
