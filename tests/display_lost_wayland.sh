#!/usr/bin/env bash
# The built program on Wayland, under a headless weston of its own, whose
# compositor is killed during a run: the program ends within a bound, as
# Qt ends it, and the table is one whole table.  The keys that start the
# run are typed from inside the program (tests/support/TypeKeys.cpp: no tool
# types into a headless weston), its writes slowed
# (tests/support/SlowWrites.c).
#   display_lost_wayland.sh PROGRAM TYPE-KEYS-LIBRARY SLOW-WRITES-LIBRARY SCENARIO
# Scenarios:
#   during-run  while the rows are written: the run stops, the earlier table
#               stays, alone
#   in-place    while a table saved in place is copied over the earlier one,
#               too late to stop: the new table, whole, under both its names
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
program=$(realpath "$1")
type_keys=$(realpath "$2")
slow_writes=$(realpath "$3")
scenario=$4
work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${weston:-}" ]] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR=$work
weston --backend=headless-backend.so --socket=lumak3-wayland >"$work/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do [[ -S "$work/lumak3-wayland" ]] && break; sleep 0.1; done
[[ -S "$work/lumak3-wayland" ]] || fail "weston did not start: $(cat "$work/weston.log")"

mkdir "$work/run"
cd "$work/run"
case "$scenario" in
  during-run)
    echo "earlier table" >LUMAK3.REZ
    # Two million years, 66 MB, a write every 100 ms: no end in sight.
    keys=$'\x011000000\t\x012000000\n'
    marker=$work/writing
    ;;
  in-place)
    # An earlier table of 1 MB with a second name; the new one of 2.3 MB is
    # copied over it a megabyte every 100 ms, and the compositor dies once
    # the first has been.
    head -c 1000000 /dev/zero | tr '\0' 'x' >LUMAK3.REZ
    ln LUMAK3.REZ other-name
    keys=$'\x012000\t\x0170000\n'
    marker=$work/overwriting
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
# Input methods off: Qt's Wayland text input fails on a seat without a
# keyboard, as weston's headless one is.
env -u DISPLAY WAYLAND_DISPLAY=lumak3-wayland QT_QPA_PLATFORM=wayland QT_IM_MODULE=none \
  LD_PRELOAD="$type_keys:$slow_writes" TYPE_KEYS="$keys" \
  SLOW_WRITES_STARTED="$work/writing" SLOW_WRITES_OVERWRITING="$work/overwriting" \
  "$program" 2>"$work/app.log" &
app=$!
# (60 s: the rows of the table saved in place take some four.)
for _ in $(seq 600); do [[ -e "$marker" ]] && break; sleep 0.1; done
[[ -e "$marker" ]] || fail "the run did not get there; program $(kill -0 "$app" 2>/dev/null && echo running || echo ended): $(cat "$work/app.log")"
kill "$weston"
wait "$weston" 2>/dev/null || true
weston=
started=$EPOCHREALTIME
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program still runs 5 s after its compositor went"
status=0
wait "$app" || status=$?
app=
grep -q 'The Wayland connection broke' "$work/app.log" || fail "Qt saw no broken connection: $(cat "$work/app.log")"
[[ $status == 1 ]] || fail "status $status once the compositor went, not Qt's 1"
case "$scenario" in
  during-run)
    [[ "$(ls -A)" == "LUMAK3.REZ" ]] || fail "directory holds: $(ls -A | tr '\n' ' ')"
    printf 'earlier table\n' | cmp -s - LUMAK3.REZ || fail "LUMAK3.REZ changed: $(head -c 200 LUMAK3.REZ)"
    ;;
  in-place)
    [[ "$(ls -A | tr '\n' ' ')" == "LUMAK3.REZ other-name " ]] || fail "directory holds: $(ls -A | tr '\n' ' ')"
    [[ LUMAK3.REZ -ef other-name ]] || fail "LUMAK3.REZ is no longer the file other-name names"
    lines=$(grep -c $'\r$' LUMAK3.REZ || true)
    [[ "$lines" == 70008 ]] ||
      fail "LUMAK3.REZ is not one whole table: $lines CR LF lines, $(stat -c %s LUMAK3.REZ) bytes"
    tail -n 1 LUMAK3.REZ | grep -q '^ *72000 ' || fail "last row: $(tail -n 1 LUMAK3.REZ)"
    ;;
esac
echo "ended $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }') s after its compositor went"
echo "1 passed, 0 failed"
