#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix and home of its own:
# - a silent install is for the current user: both programs, the very ones
#   built, and the licence with CR LF, into %LOCALAPPDATA%\Programs\Lumak3,
#   registered under HKCU with its version, publisher and size, and a
#   Start-menu shortcut of the user's that starts the window in the user's
#   Documents folder, wherever it has been moved: the window's table goes
#   there, and to the folder's new place once it is moved again after the
#   install;
# - a reinstall goes to the earlier install's folder (/D= at first); one
#   into another folder removes the earlier install of its scope first, and
#   leaves a file of the user's in its folder and the other scope's install;
# - /PATH puts the folder on the user's PATH, where "lumak3" is the console
#   program, and the uninstall takes it off: it removes a Path value that
#   the install made, and keeps the rest of one the user had; a PATH too
#   long for NSIS's strings, or one that would become so, is left as it is
#   by the install and by the uninstall; the user's and the machine's Path
#   keep their type (REG_SZ or REG_EXPAND_SZ) and gain no empty entry, and
#   the uninstall gives back the value as it was, byte for byte;
# - /AllUsers installs into Program Files, under HKLM, for every user,
#   beside a user's own install;
# - a silent uninstall removes each, and leaves nothing: each uninstaller
#   started from its folder without a switch removes its own install, and
#   leaves the other.
# Wine stands in for Windows here: it asks no UAC consent and gives every
# process an administrator's rights (no way was found to start one without
# them), so the per-user install is not shown to need no rights, /AllUsers
# succeeds as from an elevated prompt, and the all-users uninstaller's
# refusal without those rights is not tried.
#   installer_windows.sh WINE WINESERVER SETUP WINDOW-EXE CONSOLE-EXE FIXTURES-DIR
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
wine=$1
wineserver=$2
setup=$(realpath "$3")
window_exe=$(realpath "$4")
console_exe=$(realpath "$5")
fixtures=$(realpath "$6")
session=$(dirname "$(realpath "$0")")/wine_session.sh
source_dir=$(dirname "$(realpath "$0")")/..
work=$(mktemp -d)
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$HOME"
cleanup() {
  "$session" stop "$wineserver" "$wine" "$work/display" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# (To the test's own standard error, which a caller's 2>/dev/null keeps.)
exec {log}>&2
fail() { echo "FAIL: $*" >&"$log"; exit 1; }
# shellcheck source=support/window_waits.sh
source "$(dirname "$(realpath "$0")")/support/window_waits.sh"
"$session" start "$wineserver" "$wine" "$work/display"
export DISPLAY=":$(cat "$work/display/display")"

# Every Wine command here has a bound of its own, and says what it was.
bounded() { # what command...
  local what=$1 got=0
  shift
  timeout -k 5 60 "$@" || got=$?
  [[ $got == 124 || $got == 137 ]] && fail "$what: no end within 60 s"
  return "$got"
}
# The helpers that must not fail say so with Wine's first line of error.
must() { # what command...
  local what=$1 got=0
  shift
  bounded "$what" "$@" 2>"$work/wine.err" || got=$?
  [[ $got == 0 ]] || fail "$what ended with status $got: $(head -n 1 "$work/wine.err")"
}
windows_path() { must "cmd /c echo $1" "$wine" cmd /c echo "$1" | tr -d '\r'; }
unix_path() { must "winepath -u $1" "$wine" winepath -u "$1"; }
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumak3'
# The uninstall entry's values under HKCU or HKLM, or nothing without one.
registered() { bounded "reg query" "$wine" reg query "$1\\$key" 2>/dev/null | tr -d '\r' | grep 'REG_' || true; }
# The PATH value of the user, or of the machine with "machine"; the status
# says whether there is one.
user_environment='HKCU\Environment'
machine_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
path_value() { # [machine]
  local key=$user_environment got
  [[ ${1:-} == machine ]] && key=$machine_environment
  got=$(bounded "reg query" "$wine" reg query "$key" /v Path 2>/dev/null | tr -d '\r') || return 1
  sed -n 's/.*REG_[A-Z_]*SZ *//p' <<<"$got"
}
user_path() { path_value || true; }
set_user_path() {
  must "reg add Path" "$wine" reg add "$user_environment" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null
}
# The Path value's type and text ("REG_SZ C:\Mine"), or nothing without one.
typed_path() { # [machine]
  local key=$user_environment
  [[ ${1:-} == machine ]] && key=$machine_environment
  bounded "reg query" "$wine" reg query "$key" /v Path 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Path \{4\}\(REG_[A-Z_]*\) \{4\}/\1 /Ip' || true
}
set_path() { # user|machine, type, text
  local key=$user_environment
  [[ $1 == machine ]] && key=$machine_environment
  must "reg add Path" "$wine" reg add "$key" /v Path /t "$2" /d "$3" /f >/dev/null
}
# The environment key as reg export writes it: each value's name, type and
# bytes.
exported() { # [machine]
  local key=$user_environment
  [[ ${1:-} == machine ]] && key=$machine_environment
  must "reg export" "$wine" reg export "$key" 'C:\environment.reg' /y >/dev/null
  iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/environment.reg" | tr -d '\r'
}
version=$(sed -n 's/^project(Lumak3 VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")

# The installed programs, licence and uninstaller in a folder (Unix path).
expect_installed() {
  cmp -s "$1/Lumak3.exe" "$window_exe" || fail "$1/Lumak3.exe is not the window program built"
  cmp -s "$1/lumak3.com" "$console_exe" || fail "$1/lumak3.com is not the console program built"
  [[ -f "$1/Uninstall.exe" ]] || fail "$1 holds: $(ls "$1" | tr '\n' ' ')"
  # The licence as Windows' text files are, each line ended by CR LF.
  cmp -s "$1/LICENSE.txt" <(sed 's/$/\r/' "$source_dir/LICENSE") ||
    fail "$1/LICENSE.txt is not the licence with CR LF"
}
expect_entry() { # HKCU|HKLM, folder (Windows path), uninstall switch
  local entry
  entry=$(registered "$1")
  for want in "DisplayName    REG_SZ    Lumak3" "DisplayVersion    REG_SZ    $version" \
              "Publisher    REG_SZ    Lumak3 developers" "InstallLocation    REG_SZ    $2" \
              "QuietUninstallString    REG_SZ    \"$2\\Uninstall.exe\" $3 /S"; do
    grep -qF "$want" <<<"$entry" || fail "the $1 uninstall entry lacks \"$want\": $entry"
  done
  grep -qE 'EstimatedSize    REG_DWORD    0x[0-9a-f]*[1-9a-f]' <<<"$entry" || fail "no size: $entry"
}
# Uninstalls silently, with the switches given (none, or the entry's); the
# uninstaller runs from a copy of itself and ends after its caller: waits
# (30 s) until the folder, the shortcut and the entry are gone.
uninstall() { # folder (Windows path), HKCU|HKLM, shortcut (Unix path), switch...
  local folder=$1 hive=$2 shortcut=$3 unix
  shift 3
  unix=$(unix_path "$folder")
  bounded "the silent uninstall" "$wine" "$folder\\Uninstall.exe" "$@" /S ||
    fail "the silent uninstall ended with status $?"
  for _ in $(seq 100); do
    [[ -e "$unix" || -e "$shortcut" || -n "$(registered "$hive")" ]] || return 0
    sleep 0.3
  done
  fail "the uninstall of $folder left: $(ls -A "$unix" 2>/dev/null | tr '\n' ' ') $([[ -e "$shortcut" ]] && echo shortcut) $(registered "$hive")"
}

# The user's Documents folder moved elsewhere before the install, as a user
# or a OneDrive redirection moves it.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
move_documents() {
  must "reg add Personal" "$wine" reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d "$1" /f >/dev/null
  mkdir -p "$(unix_path "$1")"
}
move_documents 'C:\Moved\Documents'

# The silent install: for the current user.
bounded "the silent install" "$wine" "$setup" /S || fail "the silent install ended with status $?"
programs=$(windows_path '%LOCALAPPDATA%')\\Programs\\Lumak3
expect_installed "$(unix_path "$programs")"
expect_entry HKCU "$programs" /CurrentUser
[[ -z "$(registered HKLM)" ]] || fail "the per-user install wrote to HKLM: $(registered HKLM)"
shortcut_path="$(windows_path '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs\\Lumak3.lnk"
shortcut=$(unix_path "$shortcut_path")
[[ -f "$shortcut" ]] || fail "no Start-menu shortcut of the user's"
link=$(strings -el "$shortcut")
grep -qxiF 'C:\Moved\Documents' <<<"$link" || fail "the shortcut does not start in Documents: $(tr '\n' ' ' <<<"$link")"
grep -qxF '/StartInDocuments' <<<"$link" || fail "the shortcut gives no /StartInDocuments: $(tr '\n' ' ' <<<"$link")"

# From the shortcut, once Documents has moved again: the window, and its
# table where Documents now is.
move_documents 'C:\Moved\Again'
documents=$(unix_path 'C:\Moved\Again')
bounded "start" "$wine" start "$shortcut_path"
form=$(wait_window EasterForm) || fail "the shortcut started no window"
# Made active as a user would, with a click on an empty part of it.
sleep 0.5
xdotool mousemove --window "$form" 20 60 click 1
sleep 0.3
xdotool key Return
box=$(wait_finished Lumak3 cmp -s "$documents/LUMAK3.REZ" "$fixtures/LUMAK3-1950-2050.REZ") ||
  fail "no table in Documents ($documents), or no \"Finished\" box: $(ls -A "$documents" | tr '\n' ' ')"
timeout 10 xdotool windowfocus --sync "$box" || fail "the box took no focus within 10 s"
xdotool key Return
sleep 0.5
xdotool mousemove --window "$form" 20 60 click 1
sleep 0.3
xdotool key alt+c
wait_gone EasterForm || fail "Alt+C left the window up"
uninstall "$programs" HKCU "$shortcut" /CurrentUser

# A folder of the user's choice, and a reinstall (with the console program
# on the PATH) that goes there again, for a user without a Path value of
# their own.
bounded "reg delete" "$wine" reg delete "$user_environment" /v Path /f >/dev/null 2>&1 || true
custom='C:\Tools\Lumak3'
bounded "the install into $custom" "$wine" "$setup" /S "/D=$custom" || fail "the install into $custom: status $?"
bounded "the reinstall" "$wine" "$setup" /S /PATH || fail "the reinstall ended with status $?"
expect_installed "$(unix_path "$custom")"
expect_entry HKCU "$custom" /CurrentUser
[[ ! -e "$(unix_path "$programs")" ]] || fail "the reinstall went to $programs, not to $custom"
[[ ";$(user_path);" == *";$custom;"* ]] || fail "the user's PATH lacks $custom: $(user_path)"
# cmd.exe finds lumak3.com for "lumak3" on that PATH (a new process reads it).
got=$(bounded "lumak3 from the PATH" "$wine" cmd /c 'lumak3 --version' 2>/dev/null | tr -d '\r' | head -n 1)
[[ "$got" == "lumak3 $version" ]] || fail "lumak3 on the PATH: \"$got\""
uninstall "$custom" HKCU "$shortcut" /CurrentUser
! path_value >/dev/null || fail "the uninstall left a Path value, which the install made: \"$(user_path)\""

# A PATH that NSIS's strings (1023 characters) cannot hold with the folder
# added, or at all, is left as it is: by the install (from a user's PATH of
# 999 or 1100 characters; the folder added, the first would be cut) and by
# the uninstall (from a PATH grown since the install to 1022 characters,
# which the semicolons put around it would cut, or to 1100).
padded() { # length prefix: the prefix, then a long folder to the length
  local tail
  tail=$(printf 'x%.0s' $(seq 1100))
  tail="${2}C:\\Long\\$tail"
  printf '%s' "${tail:0:$1}"
}
mine='C:\Mine'
declare -A paths=([mine]=$mine [mine_on]="$mine;$programs" [-]=''
  [long999]=$(padded 999 '') [long1100]=$(padded 1100 '')
  [grown1022]=$(padded 1022 "$mine;$programs;") [grown1100]=$(padded 1100 "$mine;$programs;"))
# The user's PATH before the install, after it, made before the uninstall
# (- for none made), and after it.
for case in "long999 long999 - long999" "long1100 long1100 - long1100" \
            "mine mine_on grown1022 grown1022" "mine mine_on grown1100 grown1100"; do
  read -r before installed grown after <<<"$case"
  set_user_path "${paths[$before]}"
  bounded "the install with /PATH" "$wine" "$setup" /S /PATH || fail "/PATH: status $?"
  [[ "$(user_path)" == "${paths[$installed]}" ]] ||
    fail "from the PATH $before, the install made: $(user_path)"
  [[ $grown == - ]] || set_user_path "${paths[$grown]}"
  uninstall "$programs" HKCU "$shortcut"
  [[ "$(user_path)" == "${paths[$after]}" ]] ||
    fail "from the PATH $before, made $grown, the uninstall made: $(user_path)"
done

# The PATH keeps its type, REG_SZ or REG_EXPAND_SZ, and gains no empty
# entry, however the user's value ends (";" or not, or empty); the uninstall
# gives it back exactly, in the bytes and the type that reg export shows. A
# value that the install makes is REG_EXPAND_SZ, as Windows makes one, and
# goes with the uninstall. (Wine's registry keeps the types as reg.exe
# writes them, as Windows' does; Windows' own editor of the variables is
# not tried.)
declare -A texts=([mine]=$mine [mine_on]="$mine;$programs" [mine_ended]="$mine;"
  [expanding]='%USERPROFILE%\bin;' [expanding_on]="%USERPROFILE%\\bin;$programs"
  [gap]="$mine;;C:\\Two" [gap_on]="$mine;;C:\\Two;$programs" [empty]='' [programs]=$programs)
# The user's Path before the install (its type and text, - for none), and
# while installed.
for case in "REG_SZ mine REG_SZ mine_on" "REG_SZ mine_ended REG_SZ mine_on" \
            "REG_EXPAND_SZ expanding REG_EXPAND_SZ expanding_on" "REG_SZ gap REG_SZ gap_on" \
            "REG_SZ empty REG_SZ programs" "REG_EXPAND_SZ empty REG_EXPAND_SZ programs" \
            "- - REG_EXPAND_SZ programs"; do
  read -r type text installed_type installed <<<"$case"
  if [[ $type == - ]]; then
    bounded "reg delete" "$wine" reg delete "$user_environment" /v Path /f >/dev/null 2>&1 || true
  else
    set_path user "$type" "${texts[$text]}"
  fi
  before=$(exported)
  bounded "the install with /PATH" "$wine" "$setup" /S /PATH || fail "/PATH: status $?"
  [[ "$(typed_path)" == "$installed_type ${texts[$installed]}" ]] ||
    fail "from the $type Path \"${texts[$text]}\", the install made: $(typed_path)"
  uninstall "$programs" HKCU "$shortcut"
  [[ "$(exported)" == "$before" ]] ||
    fail "from the $type Path \"${texts[$text]}\", the uninstall made: $(typed_path)"
done

# For all users, with the machine's PATH, beside an install of a user who
# has a PATH of their own; each uninstaller started from its folder without
# a switch removes its own install and no more.
set_user_path "$mine"
machine_path=$(path_value machine) || fail "no PATH of the machine's"
machine_before=$(exported machine)
bounded "the install for the user" "$wine" "$setup" /S /PATH || fail "the install: status $?"
bounded "the install for all users" "$wine" "$setup" /S /AllUsers /PATH || fail "/AllUsers: status $?"
all=$(windows_path '%ProgramFiles%')\\Lumak3
expect_installed "$(unix_path "$all")"
expect_entry HKLM "$all" /AllUsers
common=$(unix_path "$(windows_path '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs\\Lumak3.lnk")
[[ -f "$common" ]] || fail "no shortcut in the Start menu of all users"
[[ "$(path_value machine)" == "$machine_path;$all" ]] || fail "the machine's PATH: $(path_value machine)"
[[ "$(typed_path machine)" == "REG_EXPAND_SZ $machine_path;$all" ]] || fail "the machine's PATH: $(typed_path machine)"
uninstall "$all" HKLM "$common"
[[ "$(path_value machine)" == "$machine_path" ]] || fail "the uninstall left the machine's PATH: $(path_value machine)"
[[ "$(exported machine)" == "$machine_before" ]] || fail "the uninstall left the machine's PATH: $(typed_path machine)"
expect_installed "$(unix_path "$programs")"
expect_entry HKCU "$programs" /CurrentUser
[[ -f "$shortcut" ]] || fail "the uninstall for all users took the user's shortcut"
[[ "$(user_path)" == "${paths[mine_on]}" ]] || fail "the uninstall for all users changed the user's PATH: $(user_path)"
uninstall "$programs" HKCU "$shortcut"
[[ "$(user_path)" == "$mine" ]] || fail "the uninstall made the user's PATH: $(user_path)"

# The machine's PATH keeps its type alike: as REG_SZ (with its entries
# expanded, as Windows would then need them), ended by ";".
system_root=$(windows_path '%SystemRoot%')
expanded=${machine_path//%SystemRoot%/"$system_root"}
set_path machine REG_SZ "$expanded;"
machine_before=$(exported machine)
bounded "the install for all users" "$wine" "$setup" /S /AllUsers /PATH || fail "/AllUsers: status $?"
[[ "$(typed_path machine)" == "REG_SZ $expanded;$all" ]] || fail "from a REG_SZ PATH ended by \";\", the machine's: $(typed_path machine)"
uninstall "$all" HKLM "$common"
[[ "$(exported machine)" == "$machine_before" ]] ||
  fail "from a REG_SZ PATH ended by \";\", the uninstall left the machine's: $(typed_path machine)"
set_path machine REG_EXPAND_SZ "$machine_path"

# A reinstall into another folder first removes the earlier install of its
# scope, so that one install is left, listed, with its uninstaller: the
# earlier one's files, shortcut, PATH entry (the PATH stays chosen, as for a
# reinstall in place) and uninstaller go, and its folder with them unless
# something of the user's is in it, which stays. The install of the other
# scope stays as it is; each way round. (With Wine's administrator rights:
# an all-users install is removed so only from an elevated installer.)
first='C:\Custom'
other='C:\Other'
shared='C:\Shared'
set_user_path "$mine"
bounded "the install into $first" "$wine" "$setup" /S /PATH "/D=$first" || fail "the install into $first: status $?"
bounded "the install for all users" "$wine" "$setup" /S /AllUsers /PATH || fail "/AllUsers: status $?"
echo "the user's own" >"$(unix_path "$first")/notes.txt"
bounded "the reinstall into $other" "$wine" "$setup" /S "/D=$other" || fail "the reinstall into $other: status $?"
left=$(ls -A "$(unix_path "$first")" | tr '\n' ' ')
[[ $left == "notes.txt " ]] || fail "the reinstall into $other left in $first: $left"
expect_installed "$(unix_path "$other")"
expect_entry HKCU "$other" /CurrentUser
[[ "$(user_path)" == "$mine;$other" ]] || fail "after the reinstall into $other, the user's PATH: $(user_path)"
link=$(strings -el "$shortcut")
if ! grep -qxiF "$other\\Lumak3.exe" <<<"$link" || grep -qiF "${first##*\\}" <<<"$link"; then
  fail "after the reinstall into $other, the shortcut: $(tr '\n' ' ' <<<"$link")"
fi
expect_installed "$(unix_path "$all")"
expect_entry HKLM "$all" /AllUsers
[[ -f "$common" ]] || fail "the reinstall into $other took the shortcut of all users"
[[ "$(path_value machine)" == "$machine_path;$all" ]] || fail "the reinstall into $other: the machine's PATH: $(path_value machine)"
bounded "the reinstall for all users into $shared" "$wine" "$setup" /S /AllUsers "/D=$shared" ||
  fail "the reinstall for all users into $shared: status $?"
[[ ! -e "$(unix_path "$all")" ]] ||
  fail "the reinstall into $shared left $all: $(ls -A "$(unix_path "$all")" | tr '\n' ' ')"
expect_installed "$(unix_path "$shared")"
expect_entry HKLM "$shared" /AllUsers
[[ "$(path_value machine)" == "$machine_path;$shared" ]] || fail "after the reinstall into $shared, the machine's PATH: $(path_value machine)"
grep -qxiF "$shared\\Lumak3.exe" <<<"$(strings -el "$common")" ||
  fail "after the reinstall into $shared, the shortcut of all users: $(strings -el "$common" | tr '\n' ' ')"
expect_installed "$(unix_path "$other")"
expect_entry HKCU "$other" /CurrentUser
[[ -f "$shortcut" ]] || fail "the reinstall into $shared took the user's shortcut"
[[ "$(user_path)" == "$mine;$other" ]] || fail "the reinstall into $shared changed the user's PATH: $(user_path)"
uninstall "$shared" HKLM "$common"
[[ "$(path_value machine)" == "$machine_path" ]] || fail "the uninstall left the machine's PATH: $(path_value machine)"
uninstall "$other" HKCU "$shortcut"
[[ "$(user_path)" == "$mine" ]] || fail "the uninstall made the user's PATH: $(user_path)"
[[ -f "$(unix_path "$first")/notes.txt" ]] || fail "the user's own file in $first has gone"
echo "1 passed, 0 failed"
