#!/usr/bin/env bash
# Every include of the program's sources reaches only the layers below it:
# the calculation nothing of the platform or the program, the platform
# nothing of the program, a back end (posix/, windows/, qt/, win32/) only
# its layer and its own folder, and nothing above a layer its back ends or
# the hooks between them.  The build stops most of this itself (each layer's
# headers are its folder's); a quoted include is also found beside the
# including file, and this reads every one.
#   layers.sh [SOURCE-DIR]      (default: src/ of this tree)
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/../src}" && pwd)
failed=0
checked=0

# The layer of a file, by where it is.
layer_of() {
  case ${1#"$src"/} in
    calc/*) echo calc ;;
    platform/posix/*) echo posix ;;
    platform/windows/*) echo windows ;;
    platform/qt/*) echo qt ;;
    platform/win32/*) echo win32 ;;
    platform/FormsNative.h) echo toolkit-hooks ;;
    platform/Forms.*) echo toolkit ;;
    platform/TextFileNative.h) echo platform-hooks ;;
    platform/*) echo platform ;;
    TableLayout.* | TableColumns.* | TableCells.* | TableRun.* | RunPace.*) echo table ;;
    CommandLine.*) echo cli ;;
    Lumak3Unit1Form.*) echo window ;;
    Lumak3.cpp) echo program ;;
    *) echo unknown ;;
  esac
}

# What each layer may include, its own among them.
declare -A reach=(
  [calc]="calc"
  [platform]="platform platform-hooks"
  [platform-hooks]="platform-hooks"
  [posix]="posix platform platform-hooks"
  [windows]="windows platform platform-hooks"
  [toolkit]="toolkit toolkit-hooks platform"
  [toolkit-hooks]="toolkit-hooks"
  [qt]="qt toolkit toolkit-hooks platform"
  [win32]="win32 toolkit toolkit-hooks platform windows"
  [table]="table calc platform"
  [cli]="cli table calc platform"
  [window]="window table calc platform toolkit"
  [program]="program cli window table calc platform toolkit"
)

# The file an include names, as the compiler finds it: beside the including
# file, else in the layers' folders.
resolve() {
  local from=$1 name=$2 dir
  for dir in "$(dirname "$from")" "$src/calc" "$src/platform" "$src"; do
    [[ -f "$dir/$name" ]] && { realpath "$dir/$name"; return; }
  done
}

while IFS= read -r file; do
  from=$(layer_of "$file")
  if [[ $from == unknown ]]; then
    echo "FAIL: ${file#"$src"/} belongs to no layer" >&2
    failed=$((failed + 1))
    continue
  fi
  while IFS= read -r name; do
    checked=$((checked + 1))
    target=$(resolve "$file" "$name")
    if [[ -z "$target" ]]; then
      echo "FAIL: ${file#"$src"/}: \"$name\" is no file of the program" >&2
      failed=$((failed + 1))
      continue
    fi
    to=$(layer_of "$target")
    if [[ " ${reach[$from]} " != *" $to "* ]]; then
      echo "FAIL: ${file#"$src"/} ($from) includes \"$name\" ($to), out of its reach" >&2
      failed=$((failed + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

echo "$((checked - failed)) includes within reach, $failed out of it"
[[ $failed -eq 0 ]]
