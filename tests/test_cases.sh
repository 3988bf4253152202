#!/usr/bin/env bash
# test_cases.sh CASES-FILE COMMAND...
# The cases that CMake read from a GoogleTest program's sources, one
# Suite.Case a line in CASES-FILE, are those that the program itself lists
# (COMMAND --gtest_list_tests): none missed, none made up.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
cases=$1
shift
listed=$("$@" --gtest_list_tests | tr -d '\r' |
  awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' | sort)
read_=$(sort "$cases")
if [[ "$listed" != "$read_" ]]; then
  echo "FAIL: the cases read from the sources are not the program's own"
  diff <(echo "$read_") <(echo "$listed") | sed -n 's/^</  read, not in the program: /p; s/^>/  in the program, not read: /p'
  exit 1
fi
echo "$(wc -l <<<"$listed") cases, as the program lists them"
