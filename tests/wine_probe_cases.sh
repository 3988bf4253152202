#!/usr/bin/env bash
# wine_probe_cases.sh
# The probe of a Windows build tree (wine_probe.sh) and the skip it leads
# to (cmake/wine-env.sh), with loaders made up for the purpose, on any
# machine: a loader that the kernel refuses is a machine that cannot run
# the programs, and skips with that cause; a loader that is missing,
# broken, or does not start the program on a machine that should run it
# fails; a loader that starts it passes, and the tests then run.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
here=$(dirname "$(realpath "$0")")
probe=$here/wine_probe.sh
runs=$here/../scripts/machine-runs
env_sh=$here/../cmake/wine-env.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

#   expect NAME STATUS TEXT ARCH LOADER
# The probe gives STATUS and says TEXT (on standard output for a skip, on
# standard error for a failure).
expect() {
  local name=$1 want=$2 text=$3 arch=$4 loader=$5 got=0
  rm -rf "$work/state"
  WINEPREFIX=$work/prefix "$probe" "$arch" "$loader" "$work/probe.exe" "$work/state" \
    >"$work/out" 2>&1 || got=$?
  if [[ $got != "$want" ]] || ! grep -qF -- "$text" "$work/out"; then
    fail "$name: status $got, wanted $want; said: $(head -n 2 "$work/out" | tr '\n' ' ') (wanted: $text)"
    return
  fi
  # A skip is kept for the tree's tests, which then skip with its cause and
  # run nothing; after any other verdict they run.
  got=0
  "$env_sh" "$work/state" sh -c 'echo ran' >"$work/out" 2>&1 || got=$?
  if [[ $want == 77 ]]; then
    [[ $got == 77 ]] && grep -qxF "skipped: $(cat "$work/state/cannot-run")" "$work/out" &&
      ! grep -q ran "$work/out" ||
      { fail "$name: a test after the skip gave status $got: $(cat "$work/out")"; return; }
  elif [[ $got != 0 ]] || ! grep -qx ran "$work/out"; then
    fail "$name: a test after the probe gave status $got: $(cat "$work/out")"
    return
  fi
  passed=$((passed + 1))
}

# A kind of program that this kernel refuses: the 32-bit one where it
# refuses that, or another processor's.
refused=
for machine in i386 aarch64 x86-64; do
  "$runs" "$machine" >/dev/null 2>&1 || { [[ $? == 1 ]] && refused=$machine && break; }
done
if [[ -n $refused ]]; then
  "$runs" --write "$refused" "$work/refused-loader"
  kind=$refused
  [[ $refused == i386 ]] && kind=32-bit
  expect "a loader that the kernel refuses" 77 \
    "this machine runs no $kind programs (the kernel refuses $refused binaries: Exec format error); the x86 programs are built and checked, but not run" \
    x86 "$work/refused-loader"
else
  echo "note: this kernel starts i386, x86-64 and aarch64 programs alike: no loader it refuses"
fi

# The rest as on a machine that runs x64 programs.
if "$runs" x86-64 >/dev/null 2>&1; then
  expect "no loader" 1 "is not installed" x64 "$work/none"
  # An x86-64 program that the kernel refuses for its broken header
  # (e_phentsize 0), not for its kind.
  "$runs" --write x86-64 "$work/broken-loader"
  printf '\0\0' | dd of="$work/broken-loader" bs=1 seek=54 conv=notrunc status=none
  expect "a broken loader" 1 "--version ended with status 126" x64 "$work/broken-loader"
  printf '#!/bin/sh\n[ "$1" = --version ] && { echo wine-0; exit; }\necho "wine: could not load kernel32.dll" >&2; exit 1\n' \
    >"$work/failing-loader"
  printf '#!/bin/sh\n[ "$1" = --version ] && { echo wine-0; exit; }\necho started\n' >"$work/loader"
  chmod +x "$work/failing-loader" "$work/loader"
  expect "a loader that does not start the program" 1 "could not load kernel32.dll" x64 \
    "$work/failing-loader"
  expect "a loader that starts it" 0 "runs the x64 programs here" x64 "$work/loader"
else
  echo "note: this kernel starts no x86-64 programs: the cases of a machine that should run them are left out"
fi
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
