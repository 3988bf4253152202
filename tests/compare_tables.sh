#!/usr/bin/env bash
# compare_tables.sh LINUX-WRITE-TABLE WINDOWS-WRITE-TABLE WINE-COMMAND...
# The tables that the Linux build and the Windows build (under Wine) write
# for the same years must be the same bytes: every year from -200,000 to
# 170,000, and blocks of years near both ends of the 32-bit years, around
# -10^9 and 10^9, and at 10^8; and, with the equinox found for every year,
# the years -30,000 to 10,000, which hold every year whose row depends on
# it; and the compare tables of 1500 to 3500 and of the last years, and of
# the sky's years 500 to 3000 as CSV, with the ordinary table of the far
# years as CSV too.
# Differing rows are shown.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
linux=$1
windows=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"

status=0
for range in "-200000 370000" "-2147483648 99999" "2147383648 99999" "-1000050000 99999" \
             "999950000 99999" "99950000 99999" "-30000 40000 every" "1500 2000 compare" \
             "2147383648 99999 compare" "500 2500 compare-csv" "-2147483648 99999 csv" \
             "-200000 370000 csv"; do
  read -r first count method <<<"$range"
  "$linux" "$first" "$count" "$work/linux" ${method:+"$method"}
  # Wine shows the Linux file system as drive Z:.  A bound of its own for
  # each run (the longest takes some seconds).
  timeout -k 5 240 "$@" "$windows" "$first" "$count" "Z:$work/windows" ${method:+"$method"} ||
    { echo "the Windows build's table of $first + $count: status $? (124: no end within 240 s)"; exit 1; }
  what="$first + $count${method:+ ($method)}"
  if cmp -s "$work/linux/LUMAK3.REZ" "$work/windows/LUMAK3.REZ"; then
    echo "$what: the same $(wc -c <"$work/linux/LUMAK3.REZ") bytes"
  else
    echo "$what: the tables differ (< Linux, > Windows):"
    diff "$work/linux/LUMAK3.REZ" "$work/windows/LUMAK3.REZ" | grep '^[<>]' | head -n 40 || true
    status=1
  fi
done
exit "$status"
