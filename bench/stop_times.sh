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
# window, and some 7 GB free.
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

# Waits until a thread of process $1 is in fsync or fdatasync (x86-64's
# system calls 74 and 75), the run's final sync.
wait_final_sync() {
  local pid=$1 task
  while kill -0 "$pid" 2>/dev/null; do
    for task in /proc/"$pid"/task/*/syscall; do
      case $(cut -d' ' -f1 "$task" 2>/dev/null) in 74 | 75) return 0 ;; esac
    done
    sleep 0.001
  done
  return 1
}

echo "earlier table" >LUMAK3.REZ
baseline=$(free_bytes)

# ---- The command line: SIGTERM, then the process's end and the room's.
command_line() { # when: seconds, or "sync"
  local when=$1 started pid status
  "$program" --write -f "$first" -n "$count" 2>/dev/null &
  pid=$!
  if [[ $when == sync ]]; then
    wait_final_sync "$pid" || { echo "no final sync seen" >&2; return 1; }
  else
    sleep "$when"
  fi
  started=$(now)
  kill -TERM "$pid"
  wait "$pid" && status=0 || status=$?
  echo "$(since "$started") $(wait_room_back "$started") $status"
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
  "$program" 2>/dev/null &
  app=$!
  form=$(wait_shown '^EasterForm$') || { echo "no window" >&2; return 1; }
  xdotool windowfocus --sync "$form"
  xdotool key ctrl+a; xdotool type -- "$first"
  xdotool key Tab ctrl+a; xdotool type -- "$count"
  xdotool key Return
  if [[ $when == sync ]]; then
    wait_final_sync "$app" || { echo "no final sync seen" >&2; return 1; }
  else
    sleep "$when"
  fi
  box=$(shown '^lumak3$')
  started=$(now)
  if [[ $how == escape ]]; then
    if [[ -n "$box" ]]; then
      xdotool key --window "$box" Escape
    else
      xdotool key Escape
    fi
    wait_hidden '^lumak3$'
    answered=$(since "$started")
    "$close_request" "$form"
  else
    "$close_request" "$form"
    wait_hidden '^EasterForm$'
    answered=$(since "$started")
  fi
  wait "$app" 2>/dev/null || true
  app=
  echo "$answered $(wait_room_back "$started")"
}

report() { # title, then lines of "answer room [status]"
  local title=$1 lines statuses
  lines=$(cat)
  statuses=$(cut -s -d' ' -f3 <<<"$lines" | sort | uniq -c |
    awk '{ printf "%s%s x%s", n++ ? ", " : "  statuses ", $2, $1 }')
  printf '%-52s %6s s, the room back after %6s s%s\n' "$title" \
    "$(cut -d' ' -f1 <<<"$lines" | median)" "$(cut -d' ' -f2 <<<"$lines" | median)" "$statuses"
}
at() { [[ $1 == sync ]] && echo "during the final sync" || echo "after $1 s"; }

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
