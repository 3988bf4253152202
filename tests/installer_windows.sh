#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix and home of its own: a silent
# install puts the very Lumak3.exe built into Program Files\Lumak3, with its
# licence, a Start-menu shortcut that starts it in the user's Documents
# folder, and an uninstaller registered with its version, publisher and
# size; the shortcut starts the window, whose table goes to Documents; a
# silent uninstall removes all of it.
#   installer_windows.sh WINE WINESERVER SETUP EXE FIXTURES-DIR
set -euo pipefail
wine=$1
wineserver=$2
setup=$(realpath "$3")
exe=$(realpath "$4")
fixtures=$(realpath "$5")
session=$(dirname "$(realpath "$0")")/wine_session.sh
work=$(mktemp -d)
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$HOME"
cleanup() {
  "$session" stop "$wineserver" "$wine" "$work/display" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=support/window_waits.sh
source "$(dirname "$(realpath "$0")")/support/window_waits.sh"
"$session" start "$wineserver" "$wine" "$work/display"
export DISPLAY=":$(cat "$work/display/display")"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumak3'
program_files=$WINEPREFIX/drive_c/Program\ Files/Lumak3
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Lumak3.lnk
# The uninstall entry's values, or nothing without one (reg says so on stdout).
registered() { "$wine" reg query "$key" 2>/dev/null | tr -d '\r' | grep 'REG_' || true; }

"$wine" "$setup" /S || fail "the silent install ended with status $?"
cmp -s "$program_files/Lumak3.exe" "$exe" || fail "the installed Lumak3.exe is not the one built"
[[ -f "$program_files/LICENSE.txt" && -f "$program_files/Uninstall.exe" ]] ||
  fail "Program Files\\Lumak3 holds: $(ls "$program_files" | tr '\n' ' ')"
[[ -f "$shortcut" ]] || fail "no Start-menu shortcut"
strings -el "$shortcut" | grep -qxF '%USERPROFILE%\Documents' ||
  fail "the shortcut does not start in Documents: $(strings -el "$shortcut" | tr '\n' ' ')"
version=$(sed -n 's/^project(Lumak3 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
entry=$(registered)
for want in "DisplayName    REG_SZ    Lumak3" "DisplayVersion    REG_SZ    $version" \
            "Publisher    REG_SZ    Lumak3 developers" "QuietUninstallString    REG_SZ"; do
  grep -qF "$want" <<<"$entry" || fail "the uninstall entry lacks \"$want\": $entry"
done
grep -qE 'EstimatedSize    REG_DWORD    0x[0-9a-f]*[1-9a-f]' <<<"$entry" || fail "no size: $entry"

# From the shortcut: the window, and its table in Documents.
profile=$("$wine" cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')
documents=$("$wine" winepath -u "$profile\Documents" 2>/dev/null)
"$wine" start "$(sed 's|^.*/drive_c/|C:\\|; s|/|\\|g' <<<"$shortcut")"
form=$(wait_window EasterForm) || fail "the shortcut started no window"
# Made active as a user would, with a click on an empty part of it.
sleep 0.5
xdotool mousemove --window "$form" 20 60 click 1
sleep 0.3
xdotool key Return
box=$(wait_window Lumak3) || fail "no \"Finished\" box"
cmp -s "$documents/LUMAK3.REZ" "$fixtures/LUMAK3-1950-2050.REZ" ||
  fail "no table in Documents ($documents): $(ls -A "$documents" | tr '\n' ' ')"
xdotool windowfocus --sync "$box"
xdotool key Return
sleep 0.5
xdotool mousemove --window "$form" 20 60 click 1
sleep 0.3
xdotool key alt+c
wait_gone EasterForm || fail "Alt+C left the window up"

# The uninstaller runs from a copy of itself, and ends after the caller.
"$wine" 'C:\Program Files\Lumak3\Uninstall.exe' /S || fail "the silent uninstall ended with status $?"
for _ in $(seq 100); do
  [[ -e "$program_files" || -e "$shortcut" || -n "$(registered)" ]] || break
  sleep 0.3
done
[[ ! -e "$program_files" ]] || fail "Program Files\\Lumak3 stays: $(ls -A "$program_files" | tr '\n' ' ')"
[[ ! -e "$shortcut" ]] || fail "the shortcut stays"
[[ -z "$(registered)" ]] || fail "the uninstall entry stays"
echo "1 passed, 0 failed"
