#!/usr/bin/env bash
# The run command's own configure and build, in a scratch tree, with
# GoogleTest and Google Benchmark hidden as if they were not installed: the
# program must build without them, saying that the tests are skipped.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/scripts/build" "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DLUMAK3_BENCH=ON >"$work/log" 2>&1 \
  || fail "build: $(tail -n 30 "$work/log")"
[[ -x "$work/build/lumak3" ]] || fail "no lumak3 built"
grep -q "GoogleTest not found: the tests are skipped." "$work/log" || fail "no notice for the tests"
grep -q "Google Benchmark not found: the benchmarks are skipped." "$work/log" \
  || fail "no notice for the benchmarks"
echo "1 passed, 0 failed"
