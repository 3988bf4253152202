#!/usr/bin/env bash
# The changelog's top entry is the release the build makes: its version
# and its date.
#   changelog.sh CHANGELOG VERSION DATE       (DATE as YYYY-MM-DD)
set -uo pipefail
changelog=$1 version=$2 date=$3
top=$(head -n 1 "$changelog")
[[ $top =~ ^lumak3\ \(([^\)]*)\) ]] || { echo "FAIL: no entry on the first line: $top" >&2; exit 1; }
[[ ${BASH_REMATCH[1]} == "$version" ]] \
  || { echo "FAIL: the top entry is ${BASH_REMATCH[1]}, the build's version $version" >&2; exit 1; }
# The entry's trailer line: " -- name <mail>  Day, DD Mon YYYY HH:MM:SS +ZZZZ".
trailer=$(grep -m 1 '^ -- ' "$changelog")
entry_date=$(date -u -d "${trailer##*>  }" +%F 2>/dev/null)
[[ $entry_date == "$date" ]] \
  || { echo "FAIL: the top entry is of ${entry_date:-no date}, the build's release of $date" >&2; exit 1; }
echo "1 passed, 0 failed"
