#!/usr/bin/env bash
# Every include of the program's sources reaches only the layers below it:
# the calculation nothing of the runtime, the toolkit or the program, the
# runtime and the toolkit nothing of the program, a back end (posix/,
# windows/, qt/, win32/) only its layer and its own folder, and nothing
# above a layer its back ends, the hooks between them or the inside of its
# folder beyond its face (include/).  The build stops most of this itself
# (a layer shows only its face); a quoted include is also found beside the
# including file, as the program's own layers in src/ find each other, and
# this reads every one.
#   layers.sh [SOURCE-DIR]      (default: src/ of this tree)
set -uo pipefail
src=$(cd "${1:-$(dirname "$0")/../src}" && pwd)
failed=0
checked=0

# The layer of a file, by where it is.
layer_of() {
  case ${1#"$src"/} in
    calc/*) echo calc ;;
    runtime/posix/*) echo posix ;;
    runtime/windows/*) echo windows ;;
    runtime/include/*) echo runtime ;;
    runtime/*.h) echo runtime-hooks ;;
    runtime/*) echo runtime ;;
    toolkit/qt/*) echo qt ;;
    toolkit/win32/*) echo win32 ;;
    toolkit/include/*) echo toolkit ;;
    toolkit/FormsNative.h) echo toolkit-hooks ;;
    toolkit/*) echo toolkit-shared ;;
    TableLayout.* | TableColumns.* | TableCells.* | TableRun.* | RunPace.*) echo table ;;
    CommandLine.* | CommandRun.*) echo cli ;;
    Lumak3Unit1Form.*) echo window ;;
    Lumak3.cpp) echo program ;;
    *) echo unknown ;;
  esac
}

# What each layer may include, its own among them.  The toolkit's face
# (Forms.h) stands apart from its shared part, whose files alone reach what
# they give each other.
declare -A reach=(
  [calc]="calc"
  [runtime]="runtime runtime-hooks"
  [runtime-hooks]="runtime-hooks runtime"
  [posix]="posix runtime runtime-hooks"
  [windows]="windows runtime runtime-hooks"
  [toolkit]="toolkit"
  [toolkit-shared]="toolkit-shared toolkit toolkit-hooks runtime"
  [toolkit-hooks]="toolkit-hooks"
  [qt]="qt toolkit toolkit-hooks runtime"
  [win32]="win32 toolkit toolkit-hooks runtime windows"
  [table]="table calc runtime"
  [cli]="cli table calc runtime"
  [window]="window table calc runtime toolkit"
  [program]="program cli window table calc runtime toolkit"
)

# The file an include names, as the compiler finds it: beside the including
# file, else in the layers' folders.
resolve() {
  local from=$1 name=$2 dir
  for dir in "$(dirname "$from")" "$src/calc" "$src/runtime/include" "$src/runtime" \
    "$src/runtime/windows" "$src/toolkit/include" "$src/toolkit" "$src"; do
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
