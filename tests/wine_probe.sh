#!/usr/bin/env bash
# wine_probe.sh ARCH WINE PROGRAM STATE-DIR
# Before a Windows build tree's tests: does a trivial program of ARCH (x64
# or x86) start under WINE, Wine's loader for it, here, in the tree's Wine
# prefix (WINEPREFIX and WINEARCH given)?
#   status 0    it does;
#   status 77   this machine cannot run ARCH's programs: the kernel refuses
#               the loader's kind of Linux program, or Wine here is built for
#               another processor.  The cause is said in one line and kept in
#               STATE-DIR/cannot-run, where cmake/wine-env.sh finds it and
#               skips the tree's run-time tests with it;
#   status 1    it should start here and did not: the cause, on standard
#               error.  That fails the suite; the skip is for machines that
#               cannot run the code, never for a broken set-up.
set -uo pipefail
arch=$1 wine=$2 program=$3 state=$4
machine_runs=$(dirname "$(realpath "$0")")/../scripts/machine-runs
mkdir -p "$state"
rm -f "$state/cannot-run"

case "$arch" in
  x64) machine=x86-64 loads="x86-64" ;;
  # Wine's 32-bit half is an i386 program; a WoW64 build of Wine runs
  # 32-bit Windows programs from an x86-64 one.
  x86) machine=i386 loads="i386 x86-64" ;;
  *) echo "wine_probe.sh: no architecture $arch (x64, x86)" >&2; exit 2 ;;
esac
cannot() {
  local line="this machine runs no $1 programs ($2); the $arch programs are built and checked, but not run"
  echo "$line" >"$state/cannot-run"
  echo "skipped: $line"
  exit 77
}
fail() {
  echo "wine_probe.sh: the $arch programs should run here, but $*" >&2
  exit 1
}
# How a machine type is named to a user.
kind() { [[ $1 == i386 ]] && echo 32-bit || echo "$1"; }

# The loader's own machine type (a wrapper script, or a loader that is
# missing, stands for the architecture's): can this kernel start it?
loader=
[[ -n "$wine" && "$wine" != *-NOTFOUND && -f "$wine" ]] && loader=$(realpath "$wine")
own=
[[ -n "$loader" ]] && own=$("$machine_runs" --of "$loader")
own=${own:-$machine}
answer=$("$machine_runs" "$own")
case $? in
  0) ;;
  1) cannot "$(kind "$own")" "the kernel refuses $own binaries: $answer" ;;
  *) fail "whether the kernel starts $own programs is not known: $answer" ;;
esac
[[ -n "$loader" && -x "$loader" ]] ||
  fail "Wine's loader for $arch (${wine:-none found}) is not installed: scripts/setup --windows installs it"
[[ " $loads " == *" $own "* ]] ||
  cannot "$arch Windows" "Wine here is built for $own, and runs no $machine code"

# The loader itself starts (a loader of a kind the kernel runs that fails
# to start is broken), then the trivial program, the first run making the
# prefix: some seconds, more on a loaded machine.  Started by bash, which
# names the kernel's refusal ("Exec format error") where timeout's execvp
# would hand the file to /bin/sh as a script.
start() { timeout -k 5 "$1" bash -c 'exec "$0" "$@"' "${@:2}" 2>&1 </dev/null; }
answer=$(start 60 "$wine" --version)
status=$?
[[ $status == 0 ]] || fail "$wine --version ended with status $status: $(head -n 1 <<<"$answer")"
answer=$(start 240 "$wine" "$program")
status=$?
[[ $status == 0 && $answer == *started* ]] ||
  fail "$(basename "$program") under $wine ended with status $status: $(grep -v '^$' <<<"$answer" | head -n 3 | tr '\n' ' ')"
echo "$arch: Wine ($("$wine" --version 2>/dev/null)) runs the $arch programs here"
