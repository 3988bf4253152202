#!/usr/bin/env bash
# The program's exit, over and over: a short run of the table to standard
# output, RUNS times, a few at once, each of which must end with status 0
# and the whole table.  An exit that races threads still ending crashes
# only now and then (3 runs in 100, once, for the 32-bit Windows build
# under Wine); at that rate 200 runs find it 99.8 % of the time.
#   soak.sh PROGRAM RUNS [EMULATOR]
# SOAK_AT_ONCE runs go at a time (default 4).
set -uo pipefail
program=$(realpath "$1")
runs=$2
emulator=${3:-}
at_once=${SOAK_AT_ONCE:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 2147483600 .. 2147483647: the run ends at the top of the years, the rows
# are the longest, and it is over in milliseconds, so that the exit is
# most of what a run does.
arguments=(--write -f 2147483600 -n 100 -o -)
rows=48

one() {
  local i=$1
  timeout -k 5 60 ${emulator:+"$emulator"} "$program" "${arguments[@]}" \
    >"$work/$i.out" 2>"$work/$i.err" </dev/null
  echo $? >"$work/$i.status"
}

for ((i = 1; i <= runs; i++)); do
  one "$i" &
  if ((i % at_once == 0)); then
    wait -n
  fi
done
wait

# Every run's table must be the first's, and that one whole: the header's
# seven lines and a row for each year, the last 2147483647.
failed=0
reference=$work/1.out
if [[ $(wc -l <"$reference") -ne $((7 + rows)) ]] ||
  [[ $(tail -n 1 "$reference" | tr -d '\r') != *"2147483647"* ]]; then
  echo "FAIL: the first run's table is not whole: $(wc -l <"$reference") lines" >&2
  failed=1
fi
declare -A statuses=()
for ((i = 1; i <= runs; i++)); do
  status=$(cat "$work/$i.status")
  statuses[$status]=$((${statuses[$status]:-0} + 1))
  if [[ $status != 0 ]] || ! cmp -s "$work/$i.out" "$reference"; then
    if ((failed < 5)); then
      echo "FAIL: run $i: status $status, $(wc -c <"$work/$i.out") bytes out," \
        "standard error: $(head -n 1 "$work/$i.err")" >&2
    fi
    failed=$((failed + 1))
  fi
done
summary=$(for status in "${!statuses[@]}"; do echo "status $status: ${statuses[$status]}"; done |
  sort | paste -sd, - | sed 's/,/, /g')
echo "$runs runs of ${emulator:+$(basename "$emulator") }$(basename "$program"), $at_once at a time: $summary"
exit $((failed > 0))
