#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it declares and
# holds, that Debian's checkers accept it (lintian, appstreamcli), and that apt
# would install it here.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) \
  || fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/lumak3_*.deb 2>/dev/null | head -n 1)
[[ -n "$deb" ]] || fail "no .deb made"

depends=$(dpkg-deb -f "$deb" Depends)
needs=(libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libtbb12 fonts-liberation2)
# ERFA's once the program calls the sky's Easter (the linker keeps only
# the libraries a program uses).
readelf -d "$build/lumak3" | grep -q 'NEEDED.*liberfa\.so' && needs+=(liberfa1)
for needed in "${needs[@]}"; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q "qt6-wayland" <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"
contents=$(dpkg-deb -c "$deb")
id=invalid.lumak3.lumak3
for file in ./usr/bin/lumak3 ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml ./usr/share/man/man1/lumak3.1.gz \
            ./usr/share/icons/hicolor/scalable/apps/lumak3.svg \
            ./usr/share/doc/lumak3/copyright ./usr/share/doc/lumak3/changelog.gz \
            ./usr/share/bash-completion/completions/lumak3; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done

# Errors and warnings fail; informational tags may stay.
lintian --fail-on error,warning "$deb" \
  >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate-tree --no-net "$work/root" >"$work/appstream.log" 2>&1 \
  || fail "appstreamcli: $(cat "$work/appstream.log")"
entry=$work/root/usr/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop entry"
# Docks tie the window to the entry by its WM_CLASS, which is the entry's id.
grep -qx "StartupWMClass=$id" "$entry" || fail "desktop entry: no StartupWMClass=$id"
# Only the package's copy is stripped.
file "$build/lumak3" | grep -q 'not stripped' || fail "build tree's lumak3 lost its symbols"

if [[ $(id -u) -eq 0 ]]; then
  apt-get install --simulate -qq "$deb" >"$work/apt.log" 2>&1 || fail "apt: $(cat "$work/apt.log")"
fi
echo "1 passed, 0 failed"
