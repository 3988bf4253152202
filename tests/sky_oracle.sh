#!/usr/bin/env bash
# The sky's equinoxes and full moons against an independent ephemeris,
# libnova's VSOP87 and ELP 2000-82B (tests/support/SkyOracle.cpp), for a
# developer to rerun: the worst differences in time per span of years, and
# the years whose Sunday the oracle would change.  Not part of CI: it
# installs libnova-dev where missing and takes a few minutes.
#   tests/sky_oracle.sh [BUILD-DIR [FIRST LAST [SPAN]]]    (default: build/)
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift $(( $# > 0 ? 1 : 0 ))
if ! dpkg-query -W -f='${Status}' libnova-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends libnova-dev
fi
cmake --build "$build" --target lumak3_calc >/dev/null
oracle=$build/tests/sky_oracle
g++ -std=c++20 -O2 -ffp-contract=off -I"$root/src/calc" "$root/tests/support/SkyOracle.cpp" \
  "$build/src/liblumak3_calc.a" -lerfa -lnova -o "$oracle"
"$oracle" "$@"
