#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it declares and
# holds, and that apt would install it here.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) \
  || fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/lumak3_*.deb 2>/dev/null | head -n 1)
[[ -n "$deb" ]] || fail "no .deb made"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation2; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/lumak3 ./usr/share/applications/lumak3.desktop \
            ./usr/share/icons/hicolor/scalable/apps/lumak3.svg; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb -x "$deb" "$work/root"
  desktop-file-validate "$work/root/usr/share/applications/lumak3.desktop" || fail "desktop entry"
fi
if [[ $(id -u) -eq 0 ]]; then
  apt-get install --simulate -qq "$deb" >"$work/apt.log" 2>&1 || fail "apt: $(cat "$work/apt.log")"
fi
echo "1 passed, 0 failed"
