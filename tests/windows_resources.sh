#!/usr/bin/env bash
# windows_resources.sh OBJDUMP VERSION ARCH WINDOW-EXE CONSOLE-EXE ZIP [SETUP]
# What can be checked of an architecture's (ARCH: x64 or x86) Windows
# programs without running them, so on any machine.  Both programs are PE
# files for ARCH, and carry what Windows shows of them and asks of them: an
# icon at the sizes Windows uses, the 256-pixel one as PNG; a version
# resource with every field Explorer's Properties shows, the original file
# name its own; a manifest, well-formed, for ARCH, for visual styles (common
# controls 6), per-monitor DPI awareness, UTF-8 as the code page, long
# paths, and the caller's rights (asInvoker: no UAC virtualisation of the
# x86 build); the window program is a GUI-subsystem program, the console
# one a console program.  The bare download holds both, as built, and the
# licence with CR LF.  The installer is an NSIS installer for ARCH holding
# the same three files and its uninstaller, and carries the program's icon
# and a version resource of its own.
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
objdump=$1
version=$2
arch=$3
window=$4
console=$5
zip=$6
setup=${7:-}
case "$arch" in
  x64) pe_format=pei-x86-64 manifest_arch=amd64 nsis_64=true ;;
  x86) pe_format=pei-i386 manifest_arch=x86 nsis_64=false ;;
  *) echo "windows_resources.sh: no architecture $arch (x64, x86)" >&2; exit 2 ;;
esac
source_dir=$(dirname "$(realpath "$0")")/..
failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
strings_of() {
  wrestool -x --raw --type="$2" "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' |
    grep -v '^$'
}
# The value after a field's name in the version resource.
field() { grep -A1 -xF "$2" <<<"$1" | sed -n 2p; }
# The version fields every program and the installer carry.
version_fields() { # file original-name
  local info name
  info=$(strings_of "$1" 16)
  for name in FileDescription ProductName CompanyName LegalCopyright FileVersion ProductVersion; do
    [[ -n "$(field "$info" "$name")" ]] || fail "$(basename "$1"): no $name in the version resource"
  done
  [[ "$(field "$info" ProductName)" == Lumak3 ]] || fail "$(basename "$1"): ProductName $(field "$info" ProductName)"
  [[ "$(field "$info" ProductVersion)" == "$version" ]] || fail "$(basename "$1"): ProductVersion $(field "$info" ProductVersion)"
  [[ "$(field "$info" OriginalFilename)" == "$2" ]] ||
    fail "$(basename "$1"): OriginalFilename \"$(field "$info" OriginalFilename)\", not \"$2\""
  [[ "$(field "$info" LegalCopyright)" == *"MIT licence"* ]] || fail "$(basename "$1"): LegalCopyright"
}
# One of the icon images is the 256-pixel one, stored as PNG (its IHDR
# giving 256 by 256).
png_icon() {
  local names n
  names=$(wrestool -l --type=3 "$1" | sed -n 's/.*--name=\([0-9]*\) .*/\1/p')
  for n in $names; do
    # (the PNG signature, the IHDR chunk, width and height 256)
    [[ "$(wrestool -x --raw --type=3 --name="$n" "$1" | od -An -tx1 | tr -d ' \n')" == \
      89504e470d0a1a0a0000000d494844520000010000000100* ]] && return 0
  done
  fail "$(basename "$1"): no 256-pixel PNG among its $(wc -w <<<"$names") icon images"
}

# What the manifest gives at a path of elements, or the attribute of the
# last, each step named with its namespace as below: Windows ignores an
# element in a namespace not its own.
declare -A namespaces=([asm1]=urn:schemas-microsoft-com:asm.v1 [asm3]=urn:schemas-microsoft-com:asm.v3
                       [ws2016]=http://schemas.microsoft.com/SMI/2016/WindowsSettings)
in_manifest() { # manifest path [attribute]
  local step xpath=
  for step in ${2//\// }; do
    xpath+="/*[namespace-uri()='${namespaces[${step%%:*}]}' and local-name()='${step#*:}']"
  done
  xmllint --xpath "string($xpath${3:+/@$3})" - <<<"$1" 2>/dev/null
}
execution_level=asm1:assembly/asm3:trustInfo/asm3:security/asm3:requestedPrivileges/asm3:requestedExecutionLevel
long_paths=asm1:assembly/asm3:application/asm3:windowsSettings/ws2016:longPathAware

for pair in "$window:Lumak3.exe:Windows GUI" "$console:lumak3.com:Windows CUI"; do
  IFS=: read -r exe name subsystem <<<"$pair"
  listing=$(wrestool -l "$exe")
  icons=$(grep -c 'type=icon ' <<<"$listing" || true)
  [[ $icons -ge 6 ]] || fail "$name: $icons icon images, not 6"
  grep -q 'type=group_icon' <<<"$listing" || fail "$name: no icon group"
  png_icon "$exe"
  version_fields "$exe" "$name"
  manifest=$(wrestool -x --raw --type=24 "$exe")
  for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'PerMonitorV2' 'true/pm' \
              '>UTF-8</activeCodePage>'; do
    grep -qF "$want" <<<"$manifest" || fail "$name: the manifest lacks $want"
  done
  xmllint --noout - <<<"$manifest" || fail "$name: the manifest is not well-formed"
  # (Read, not tried: Wine has neither UAC virtualisation nor Windows' limit
  # on the paths of a program that is not long-path aware.)
  [[ "$(in_manifest "$manifest" $execution_level level)" == asInvoker &&
     "$(in_manifest "$manifest" $execution_level uiAccess)" == false ]] ||
    fail "$name: the manifest requests no execution level asInvoker without uiAccess"
  [[ "$(in_manifest "$manifest" $long_paths)" == true ]] || fail "$name: the manifest is not longPathAware"
  header=$("$objdump" -p "$exe" | grep '^Subsystem')
  [[ "$header" == *"($subsystem)" ]] || fail "$name: $header, not $subsystem"
  format=$("$objdump" -f "$exe" | sed -n 's/.*file format //p')
  [[ "$format" == "$pe_format" ]] || fail "$name: a $format file, not $pe_format"
  [[ "$(in_manifest "$manifest" asm1:assembly/asm1:assemblyIdentity processorArchitecture)" == \
     "$manifest_arch" ]] || fail "$name: the manifest is not for $manifest_arch"
done

bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
(cd "$bare" && cmake -E tar xf "$zip")
[[ "$(cd "$bare" && LC_ALL=C ls | tr '\n' ' ')" == "LICENSE.txt Lumak3.exe lumak3.com " ]] ||
  fail "$(basename "$zip") holds: $(cd "$bare" && ls | tr '\n' ' ')"
cmp -s "$bare/Lumak3.exe" "$window" && cmp -s "$bare/lumak3.com" "$console" ||
  fail "$(basename "$zip"): not the programs built"
cmp -s "$bare/LICENSE.txt" <(sed 's/$/\r/' "$source_dir/LICENSE") ||
  fail "$(basename "$zip"): LICENSE.txt is not the licence with CR LF"

if [[ -n "$setup" ]]; then
  version_fields "$setup" "$(basename "$setup")"
  # Its archive, as 7-Zip reads it: an NSIS installer for ARCH, the
  # programs as built, the licence, and the uninstaller it writes.
  listing=$(7z l -slt "$setup")
  grep -qx "Type = Nsis" <<<"$listing" || fail "$(basename "$setup"): not an NSIS installer"
  if grep -qx "64-bit = +" <<<"$listing"; then is_64=true; else is_64=false; fi
  [[ $is_64 == "$nsis_64" ]] || fail "$(basename "$setup"): not an installer for $arch"
  held=$(sed -n 's/^Path = //p' <<<"$listing" | grep -v '^\$PLUGINSDIR/' | grep -vxF "$setup" |
    LC_ALL=C sort | tr '\n' ' ')
  [[ "$held" == "LICENSE.txt Lumak3.exe Uninstall.exe lumak3.com " ]] ||
    fail "$(basename "$setup") holds: $held"
  held=$bare/setup
  7z x -o"$held" "$setup" Lumak3.exe lumak3.com LICENSE.txt >/dev/null
  cmp -s "$held/Lumak3.exe" "$window" && cmp -s "$held/lumak3.com" "$console" &&
    cmp -s "$held/LICENSE.txt" "$bare/LICENSE.txt" ||
    fail "$(basename "$setup"): not the programs and the licence built"
  # NSIS keeps the icon's images as given: the program's own, PNG included.
  png_icon "$setup"
fi
[[ $failed == 0 ]] && echo "1 passed, 0 failed"
exit $((failed > 0))
