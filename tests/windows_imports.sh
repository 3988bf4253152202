#!/usr/bin/env bash
# windows_imports.sh OBJDUMP EXE...
# Each executable imports only DLLs that ship with Windows: no libstdc++,
# libgcc or winpthread DLL to carry along.
set -euo pipefail
objdump=$1
shift
status=0
for exe in "$@"; do
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | ntdll.dll) ;;
      user32.dll | gdi32.dll | comctl32.dll) ;;
      *) echo "$exe imports $dll"; status=1 ;;
    esac
  done < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
exit "$status"
