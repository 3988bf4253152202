#!/usr/bin/env bash
# windows_resources.sh EXE VERSION
# The program carries what Windows shows of it and asks of it: an icon at
# the sizes Windows uses, a version resource naming the product, its
# version and licence, and a manifest for visual styles (common controls
# 6) and per-monitor DPI awareness.
set -euo pipefail
exe=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
listing=$(wrestool -l "$exe")
icons=$(grep -c 'type=icon ' <<<"$listing" || true)
[[ $icons -ge 6 ]] || fail "$icons icon images, not 6: $listing"
grep -q 'type=group_icon' <<<"$listing" || fail "no icon group"
strings_of() { wrestool -x --raw --type="$1" "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n'; }
info=$(strings_of 16)
for field in "ProductName" "Lumak3" "ProductVersion" "$version" "LegalCopyright" "MIT licence"; do
  grep -qxF "$field" <<<"$info" || fail "the version resource lacks \"$field\""
done
manifest=$(wrestool -x --raw --type=24 "$exe")
for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'PerMonitorV2' 'true/pm'; do
  grep -qF "$want" <<<"$manifest" || fail "the manifest lacks $want"
done
echo "1 passed, 0 failed"
