#!/usr/bin/env bash
# windows_imports.sh OBJDUMP EXE...
# Each executable imports only DLLs that ship with Windows (no libstdc++,
# libgcc or winpthread DLL to carry along), exports nothing (the static
# oneTBB marks its symbols for export) and is stripped (no .debug_*
# sections).
set -euo pipefail
# shellcheck source=support/say_failure.sh
source "$(dirname "$(realpath "$0")")/support/say_failure.sh"
objdump=$1
shift
status=0
for exe in "$@"; do
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | ntdll.dll) ;;
      user32.dll | gdi32.dll | comctl32.dll | shell32.dll) ;;
      *) echo "$exe imports $dll"; status=1 ;;
    esac
  done < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  exports=$("$objdump" -p "$exe" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -c '^\s*\[' || true)
  [[ $exports == 0 ]] || { echo "$exe exports $exports symbols"; status=1; }
  if "$objdump" -h "$exe" | grep -q ' \.debug_'; then
    echo "$exe is not stripped: $("$objdump" -h "$exe" | grep -o '\.debug_[a-z_]*' | tr '\n' ' ')"
    status=1
  fi
done
[[ $status == 0 ]] && echo "$# executables: Windows' DLLs only, no exports, stripped"
exit "$status"
