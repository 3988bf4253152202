#!/usr/bin/env bash
# The command line, one table of cases: arguments, the exit status, what
# standard output and standard error hold, and the file left behind; then
# SIGINT, SIGTERM and SIGHUP during a run.
#   command_line.sh PROGRAM FIXTURES-DIR VERSION [EMULATOR]
# With an emulator (Wine, for the Windows build: its console program) the
# program runs under it, and the cases that need POSIX signals or a
# terminal are left out; names beyond ASCII are tested there.  Long
# runs preload SLOW_WRITES_LIBRARY (tests/support/SlowWrites.c, built for
# Linux), which makes every write of the table's file wait; under an
# emulator, where a Windows build alone has none to give, the cases that
# need it are left out without it.
set -uo pipefail
program=$(realpath "$1")
fixtures=$(realpath "$2")
version=$3
emulator=${4:-}
if [[ -n "$emulator" ]]; then
  slow=${SLOW_WRITES_LIBRARY:-}
else
  slow=${SLOW_WRITES_LIBRARY:?the slow-writes library of the Linux build}
fi
# The address sanitizer's runtime wants to come first; the library it is
# preloaded beside is plain C.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
# Every run has a bound of its own, well below CTest's: a program that
# does not end is killed, and the case says so.
bound=60
if [[ -n "$emulator" ]]; then
  exe=$program
  # Wine's own words, not the program's: when a program asks the volume of
  # drive Z: (the Linux file system) for its file system's name, and, now
  # and then on a loaded machine, a line about its server's socket (the
  # status and the files still tell whether the program did its work).
  program() {
    { timeout --foreground -k 5 "$bound" "$emulator" "$exe" "$@" 2>&1 1>&3 3>&- |
        grep -v '^wine: Read access denied for device\|^wine client error:' >&2; } 3>&1
    local got=${PIPESTATUS[0]}
    [[ $got == 124 || $got == 137 ]] && echo "lumak3 $*: no end within $bound s" >&2
    return "$got"
  }
else
  program() { "$exe" "$@"; }
  exe=$program
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0 failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
# A case's failure, with the status the program ended with and the first
# line of what it said on standard error.
fail_with() {
  fail "$1 [status ${got:-?}; standard error: $(head -n 1 "$work/.err" 2>/dev/null | tr -d '\r')]"
}
# Waits at most $2 seconds for the file $1 to be there: true once it is.
wait_for_file() {
  for _ in $(seq $(($2 * 20))); do [[ -e "$1" ]] && return 0; sleep 0.05; done
  return 1
}

# Each case: name | arguments | status | standard output | standard error | LUMAK3.REZ
#   standard output: "" nothing, "=FILE" the bytes of a fixture, "~TEXT" contains TEXT
#   standard error:  "" nothing, "~TEXT" contains TEXT
#   LUMAK3.REZ:      "" not there, "=FILE" the bytes of a fixture, "earlier" left as it was
usage_hint="Try 'lumak3 --help' for more information."
cases=(
  "defaults to the file|--write|0|||=LUMAK3-1950-2050.REZ"
  "defaults to standard output|--write -o -|0|=LUMAK3-1950-2050.REZ||"
  "short options, values apart|--write -f 2024 -n 1 -o -|0|=LUMAK3-2024-2025.REZ||"
  "long options with =|--write --first=2024 --count=1 --output=-|0|=LUMAK3-2024-2025.REZ||"
  "long options, values apart|--write --first 2024 --count 1 --output LUMAK3.REZ|0|||=LUMAK3-2024-2025.REZ"
  "values attached to short options|--write -f2024 -n1|0|||=LUMAK3-2024-2025.REZ"
  "-- ends the options|--write -f 2024 -n 1 --|0|||=LUMAK3-2024-2025.REZ"
  "the compare table|--write --compare -o -|0|=LUMAK3-COMPARE-1950-2050.REZ||"
  "the compare table to the file|--compare --write|0|||=LUMAK3-COMPARE-1950-2050.REZ"
  "--compare without --write|--compare|2||~and --format go with --write|earlier"
  "the table as CSV|--write --format=csv -o -|0|=LUMAK3-1950-2050.CSV||"
  "the table as CSV to the file|--write --format csv|0|||=LUMAK3-1950-2050.CSV"
  "the table as text, as without --format|--write --format text -o -|0|=LUMAK3-1950-2050.REZ||"
  "a format that is none|--write --format=xml|2||~lumak3: --format: \"xml\" is neither text nor csv|earlier"
  "--format without --write|--format csv|2||~go with --write|earlier"
  "--compare takes no value|--write --compare=yes|2||~takes no value|earlier"
  "help on standard output|--help|0|~  -f, --first=YEAR||earlier"
  "help after a stray argument|extra --help|0|~  -f, --first=YEAR||earlier"
  "help before an unknown option|--help --bogus|0|~  -f, --first=YEAR||earlier"
  "help amid the options of a run|--write -f 2024 -h -n 1|0|~  -f, --first=YEAR||earlier"
  "help over a wrong value before it|--write -f 12abc --help|0|~  -f, --first=YEAR||earlier"
  "--help as an option's value is that value|--write --first --help|2||~lumak3: --first: \"--help\" is not a whole number|earlier"
  "--help after -- is an argument|-- --help|2||~lumak3: unexpected argument '--help'|earlier"
  "version and licence|--version|0|~lumak3 $version||earlier"
  "numbers with leading zeros, longer than 12 characters|--write -f 00000000000000002024 -n +000000000000001 -o -|0|=LUMAK3-2024-2025.REZ||"
  "leading zeros before a number past 32 bits|--write -f 000000000002147483648|2||~lumak3: --first: \"000000000002147483648\" is not a whole number|earlier"
  "first year not a whole number|--write --first 12abc|2||~lumak3: --first: \"12abc\" is not a whole number from -2147483648 to 2147483647|earlier"
  "count beyond 32 bits|--write --count 99999999999|2||~lumak3: --count: \"99999999999\" is not a whole number from -2147483648 to 2147483647|earlier"
  "count with letters after it|--write --count=5x|2||~lumak3: --count: \"5x\" is not|earlier"
  "first year past 32 bits negative|--write -f -2147483649|2||~--first: \"-2147483649\"|earlier"
  "unknown option|--write --bogus|2||~lumak3: unrecognized option '--bogus'|earlier"
  "unknown option alone|--bogus|2||~$usage_hint|earlier"
  "option without its value|--write --first|2||~lumak3: --first needs a value|earlier"
  "a stray argument|--write 1950|2||~lumak3: unexpected argument '1950'|earlier"
  "options without --write|--first 1950|2||~go with --write|earlier"
  "--write takes no value|--write=yes|2||~takes no value|earlier"
  "a run that fails|--write -o missing/LUMAK3.REZ|1||~lumak3: I/O error creating \"|earlier"
  "the last of an option given twice|--write -f 1 -n 7 -o x -f 2024 -n 1 -o -|0|=LUMAK3-2024-2025.REZ||"
  "/? shows the help|/?|0|~  -f, --first=YEAR||earlier"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments status out err file <<<"$entry"
  rm -rf ./*
  [[ "$file" == earlier ]] && printf 'earlier\r\n' >LUMAK3.REZ
  # (the arguments split at blanks, never taken as file patterns)
  set -f
  # shellcheck disable=SC2086
  program $arguments >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  set +f
  ok=1
  # Each failure names the case, what was expected and what came.
  bad() { fail_with "$name: $*"; ok=0; }
  [[ $got == "$status" ]] || bad "status $got, not $status"
  case "$out" in
    "") [[ -s "$work/.out" ]] && bad "standard output not empty: $(head -c 80 "$work/.out")" ;;
    =*) cmp -s "$work/.out" "$fixtures/${out#=}" || bad "standard output differs from ${out#=}" ;;
    ~*) grep -qF -- "${out#\~}" "$work/.out" || bad "standard output lacks \"${out#\~}\"" ;;
  esac
  case "$err" in
    "") [[ -s "$work/.err" ]] && bad "standard error not empty" ;;
    ~*) grep -qF -- "${err#\~}" "$work/.err" || bad "standard error lacks \"${err#\~}\"" ;;
  esac
  case "$file" in
    "") [[ -e LUMAK3.REZ ]] && bad "LUMAK3.REZ written" ;;
    earlier) [[ "$(cat LUMAK3.REZ)" == $'earlier\r' ]] || bad "LUMAK3.REZ changed" ;;
    =*) cmp -s LUMAK3.REZ "$fixtures/${file#=}" || bad "LUMAK3.REZ differs from ${file#=}" ;;
  esac
  [[ $(ls -A | grep -v '^\.\(out\|err\)$' | grep -vc '^LUMAK3.REZ$') == 0 ]] || bad "other files: $(ls -A)"
  ((ok)) && passed=$((passed + 1))
done

# The same bytes as the window's table for other ranges: standard output
# against the file the same run writes.
for range in "1650 350" "2008 0" "-5 -3" "2147483600 100"; do
  read -r first count <<<"$range"
  rm -rf ./*
  program --write -f "$first" -n "$count" -o - >"$work/.out" 2>"$work/.err"
  got=$?
  if [[ $got != 0 ]]; then
    fail_with "range $range: to standard output"
    continue
  fi
  program --write -f "$first" -n "$count" 2>"$work/.err"
  got=$?
  if [[ $got != 0 ]]; then
    fail_with "range $range: to the file"
  elif ! cmp -s "$work/.out" LUMAK3.REZ || [[ $(grep -c $'\r$' LUMAK3.REZ) -le 7 ]]; then
    fail_with "range $range: standard output ($(wc -c <"$work/.out") bytes) and the file ($(wc -c <LUMAK3.REZ) bytes) differ"
  else
    passed=$((passed + 1))
  fi
done
# Waits at most $2 seconds for the background job $1 and returns its
# status; past the bound it kills the job, says what it waited for ($3) and
# returns 124.
wait_bounded() {
  local pid=$1 seconds=$2 what=$3
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return; }
    sleep 0.1
  done
  echo "FAIL: no end within $seconds s of $what" >&2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 124
}

# An argument that neither the window system nor the program takes is
# refused before any window opens: status 2 and the command line's words.
# On Linux Qt takes its own options first (-reverse), under Wine nothing
# does; the window itself is tested apart, and a build without one says so.
refused_alone() { # arguments... (the stray one last)
  rm -rf ./* && printf 'earlier\r\n' >LUMAK3.REZ
  QT_QPA_PLATFORM=offscreen program "$@" >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  if grep -q 'this build has no window' "$work/.err"; then
    passed=$((passed + 1))
  elif [[ $got == 2 && ! -s "$work/.out" && "$(cat LUMAK3.REZ)" == $'earlier\r' ]] &&
    tr -d '\r' <"$work/.err" | grep -qxF "lumak3: unexpected argument '${*: -1}'" &&
    tr -d '\r' <"$work/.err" | grep -qxF "$usage_hint"; then
    passed=$((passed + 1))
  else
    fail "stray argument in $*: status $got, stderr $(cat "$work/.err")"
  fi
}
refused_alone extra

# Outside text in a message is quoted: a newline, an escape sequence or
# bytes that are not UTF-8 in the file's name or in a wrong argument reach
# standard error as escapes in $'...', one line for each line of the
# message, no control character and nothing that is not UTF-8; the shell
# reads the quoted form back as the text itself.  (Windows takes no
# newline in a name, and its arguments are UTF-16: under Wine the name
# with a newline is refused as such, and bytes that are not UTF-8 never
# reach the program.)
#   quoted_in FILE TEXT: whether FILE names TEXT, quoted, in $'...'
quoted_in() {
  local quoted decoded
  quoted=$(grep -o "\$'.*'" "$1" | head -n 1)
  [[ -n "$quoted" ]] || return 1
  eval "decoded=$quoted"
  [[ "$decoded" == "$2" ]]
}
clean_lines() { # FILE LINES: that many lines, with no control character and all UTF-8
  [[ $(tr -d '\r' <"$1" | wc -l) == "$2" ]] && ! tr -d '\r\n' <"$1" | LC_ALL=C grep -q '[[:cntrl:]]' &&
    iconv -f UTF-8 -t UTF-8 <"$1" >/dev/null 2>&1
}
texts=("a"$'\n'"b" $'\e[31mred\e]0;title\a\e[0m')
[[ -z "$emulator" ]] && texts+=($'caf\xe9 \xff\xfe')
for text in "${texts[@]}"; do
  what=$(printf %q "$text")
  rm -rf ./*
  printf 'earlier\r\n' >LUMAK3.REZ
  program --write --first "$text" >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  [[ $got == 2 ]] && clean_lines "$work/.err" 2 && quoted_in "$work/.err" "$text" &&
    grep -q "^lumak3: --first: \$'.*' is not a whole number" "$work/.err" && [[ "$(cat LUMAK3.REZ)" == $'earlier\r' ]] &&
    passed=$((passed + 1)) || fail_with "--first $what: not quoted: $(od -c "$work/.err" | head -3)"
  program --write "$text" >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  [[ $got == 2 ]] && clean_lines "$work/.err" 2 && quoted_in "$work/.err" "$text" &&
    tr -d '\r' <"$work/.err" | grep -q "^lumak3: unexpected argument \$'.*'$" &&
    passed=$((passed + 1)) || fail_with "stray argument $what: not quoted: $(od -c "$work/.err" | head -3)"
  program --write -o "missing/$text.rez" >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  if [[ -n "$emulator" ]]; then
    name="missing\\$text.rez" # the end of the absolute path
  else
    name="$work/missing/$text.rez"
  fi
  if [[ $got == 1 ]] && clean_lines "$work/.err" 1 && grep -q "^lumak3: I/O error creating \$'.*': " "$work/.err"; then
    quoted=$(grep -o "\$'.*'" "$work/.err" | head -n 1)
    eval "decoded=$quoted"
    # shellcheck disable=SC2154
    [[ "$decoded" == "$name" || ( -n "$emulator" && "$decoded" == *"$name" ) ]] &&
      passed=$((passed + 1)) || fail_with "-o with $what: the name read back is $(printf %q "$decoded")"
  else
    fail_with "-o with $what: not quoted: $(od -c "$work/.err" | head -3)"
  fi
done
if [[ -n "$emulator" ]]; then
  # The console's device, CON, takes the table as standard output does (a
  # program run by a script under Wine has no console of its own); a folder
  # in the way is named as such.
  rm -rf ./*
  program --write -f 2024 -n 1 -o CON >"$work/.out" 2>"$work/.err"
  got=$?
  [[ $got == 0 && ! -s "$work/.err" && ! -e CON ]] && cmp -s "$work/.out" "$fixtures/LUMAK3-2024-2025.REZ" &&
    passed=$((passed + 1)) || fail "-o CON: status $got, stderr $(cat "$work/.err"), files $(ls -A)"
  mkdir folder
  program --write -o folder >"$work/.out" 2>"$work/.err"
  got=$?
  [[ $got == 1 ]] && tr -d '\r' <"$work/.err" | grep -q 'lumak3: I/O error creating ".*folder": Is a folder$' &&
    passed=$((passed + 1)) || fail "a folder in the way: status $got, stderr $(cat "$work/.err")"
  refused_alone /write
else
  refused_alone -reverse extra
  # Qt's own option alone reaches Qt, and the window opens (ended after 3 s).
  rm -rf ./*
  QT_QPA_PLATFORM=offscreen timeout 3 "$exe" -reverse >/dev/null 2>"$work/.err" </dev/null
  got=$?
  if [[ $got == 124 ]] || grep -q 'this build has no window' "$work/.err"; then
    passed=$((passed + 1))
  else
    fail "-reverse alone: status $got (not the window's 124 at the bound), stderr $(cat "$work/.err")"
  fi
fi

if [[ -n "$emulator" ]]; then
  # Names beyond ASCII, read from the command line as Windows keeps it
  # (UTF-16), in a folder and in an error's text (UTF-8 on a pipe).
  #   name | folder made first | -o | status | the table there | standard error holds
  unicode_cases=(
    "a folder with an umlaut|Jahrbücher|Jahrbücher\\x.rez|0|Jahrbücher/x.rez|"
    "a name in Japanese||日本.rez|0|日本.rez|"
    "an error naming it||fehlt\\Jahrbücher.rez|1||fehlt\\Jahrbücher.rez"
  )
  for entry in "${unicode_cases[@]}"; do
    IFS='|' read -r name folder output status file err <<<"$entry"
    rm -rf ./*
    [[ -n "$folder" ]] && mkdir "$folder"
    program --write -f 2024 -n 1 -o "$output" >"$work/.out" 2>"$work/.err" </dev/null
    got=$?
    if [[ $got == "$status" ]] && { [[ -z "$file" ]] || cmp -s "$file" "$fixtures/LUMAK3-2024-2025.REZ"; } &&
      { [[ -z "$err" ]] || grep -qF -- "$err" "$work/.err"; } && { [[ -n "$err" ]] || [[ ! -s "$work/.err" ]]; }; then
      passed=$((passed + 1))
    else
      fail "$name: status $got, files $(find . -mindepth 1 | tr '\n' ' '), stderr $(cat "$work/.err")"
    fi
  done

  # The runs slowed from outside preload the Linux build's library into
  # Wine: where it is given, and of the word size of Wine's loader, which
  # cannot preload one of the other (the x86 build's, under 32-bit Wine).
  # Without it those runs end before they can be seen or stopped: the
  # progress line's case and Ctrl+C's are left out, and say so.
  elf_class() { od -An -tx1 -j4 -N1 "$(realpath "$1")" | tr -d ' '; }
  if [[ -z "$slow" ]]; then
    unslowed="no SLOW_WRITES_LIBRARY given (the Linux build's slow-writes library)"
  elif [[ ! -f "$slow" ]]; then
    unslowed="SLOW_WRITES_LIBRARY $slow is not there"
  elif [[ "$(elf_class "$slow")" != "$(elf_class "$(command -v "$emulator")")" ]]; then
    unslowed="$slow cannot be preloaded into $emulator"
  else
    unslowed=
  fi
  [[ -n "$unslowed" ]] && echo "left out: the console's progress line and Ctrl+C during a run: $unslowed"

  # On a console (Wine's, on a terminal that script gives): an error names
  # a file beyond ASCII in its characters, not in bytes of another code
  # page; a run that lasts shows its progress line, cleared at the end.
  # (Cursor sequences of Wine's console taken out.)
  on_console() { TERM=xterm script -qec "$1" /dev/null </dev/null | sed 's/\x1b\[?25[hl]//g'; }
  rm -rf ./*
  screen=$(on_console "timeout 60 $emulator $exe --write -o 'fehlt\\Jahrbücher.rez'")
  grep -qF 'fehlt\Jahrbücher.rez": ' <<<"$screen" && passed=$((passed + 1)) ||
    fail "the console's error: $(od -c <<<"$screen" | head -5)"
  if [[ -z "$unslowed" ]]; then
    rm -rf ./*
    screen=$(on_console "env LD_PRELOAD=$slow SLOW_WRITES_MS=30 timeout 60 $emulator $exe --write -f 1000000 -n 200000 2>&1 >/dev/null")
    if grep -qE '^[0-9,]+ of 200,001 years, [0-9]+ %' <<<"$(tr '\r' '\n' <<<"$screen")" &&
      [[ "$screen" == *$'\r\033[K' && -s LUMAK3.REZ ]]; then
      passed=$((passed + 1))
    else
      fail "the console's progress line: $(tail -c 200 <<<"$screen" | od -c | tail -6)"
    fi
  fi

  # Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event) stops a long
  # run, keeps the earlier file, leaves nothing else, and ends the program
  # with STATUS_CONTROL_C_EXIT (0xC000013A, of which a POSIX parent sees 0x3A).
  if [[ -z "$unslowed" ]]; then
    rm -rf ./* && printf 'earlier\r\n' >LUMAK3.REZ
    env --default-signal=INT LD_PRELOAD="$slow" SLOW_WRITES_STARTED="$work/.started" \
      "$emulator" "$exe" --write -f 1000000000 -n 1000000 2>"$work/.err" &
    pid=$!
    wait_for_file "$work/.started" 60 || echo "Ctrl+C: no write within 60 s" >>"$work/.err"
    rm -f "$work/.started"
    kill -INT "$pid"
    wait_bounded "$pid" 30 "Ctrl+C during a long run"
    got=$?
    errors=$(grep -v '^wine: Read access denied for device' "$work/.err")
    if [[ $got == 58 && "$(cat LUMAK3.REZ)" == $'earlier\r' && $(ls -A | grep -vc '^\.\(out\|err\)$') == 1 && -z "$errors" ]]; then
      passed=$((passed + 1))
    else
      fail "Ctrl+C: status $got, files $(ls -A | tr '\n' ' '), stderr $errors"
    fi
  fi

  # A drive of 1 MiB holds an earlier table of 514,650 bytes (the years 109
  # to 20,210) and has 532 kB free.  The table of the years 1 to 21,424
  # (550,310 bytes) fits there only over the earlier one, as a plain write
  # (type new > E:\LUMAK3.REZ) does: it is written in place, the earlier
  # table kept meanwhile in the temporary folder, on another drive.  The
  # table of the years 1 to 44,001 fits in no way, and is refused with what
  # would fit.  The drive is a memory file system given a drive letter in
  # the prefix (as root only): Wine takes its free space from Linux, where
  # Windows asks its own file system.
  small_drive= small_letter=
  drop_drive() {
    [[ -n "$small_drive" ]] || return 0
    rm -f "$WINEPREFIX/dosdevices/$small_letter"
    umount "$small_drive" && rmdir "$small_drive"
  }
  trap 'drop_drive; rm -rf "$work"' EXIT
  for letter in e f g h i j k l m n o p q r s t u v w x y; do
    [[ -e "${WINEPREFIX:-}/dosdevices/$letter:" ]] || { small_letter=$letter:; break; }
  done
  if [[ $(id -u) == 0 && -d "${WINEPREFIX:-}/dosdevices" && -n "$small_letter" ]] &&
    small_drive=$(mktemp -d) && mount -t tmpfs -o size=1m lumak3-test "$small_drive"; then
    ln -s "$small_drive" "$WINEPREFIX/dosdevices/$small_letter"
    drive=${small_letter^^}
    rm -rf ./*
    program --write -f 1 -n 21423 -o - >"$work/.new" 2>/dev/null
    program --write -f 109 -n 20101 -o "$drive\\LUMAK3.REZ" 2>"$work/.err"
    cp "$small_drive/LUMAK3.REZ" "$work/.earlier"
    inode=$(stat -c %i "$small_drive/LUMAK3.REZ")
    room=$(df -B1 --output=avail "$small_drive" | tail -n 1 | tr -d ' ')
    program --write -f 1 -n 21423 -o "$drive\\LUMAK3.REZ" 2>"$work/.err"
    got=$?
    if [[ $got == 0 && $(wc -c <"$work/.earlier") == 514650 && $room == 532480 && ! -s "$work/.err" ]] &&
      cmp -s "$small_drive/LUMAK3.REZ" "$work/.new" &&
      [[ $(stat -c %i "$small_drive/LUMAK3.REZ") == "$inode" && $(ls -A "$small_drive") == LUMAK3.REZ ]]; then
      passed=$((passed + 1))
    else
      fail "a table that fits only over the earlier one: status $got, $(wc -c <"$small_drive/LUMAK3.REZ") bytes written over $(wc -c <"$work/.earlier"), $room free before, files $(ls -A "$small_drive"), stderr $(cat "$work/.err")"
    fi
    cp "$work/.earlier" "$small_drive/LUMAK3.REZ"
    program --write -f 1 -n 44000 -o "$drive\\LUMAK3.REZ" 2>"$work/.err"
    got=$?
    if [[ $got == 1 ]] && cmp -s "$small_drive/LUMAK3.REZ" "$work/.earlier" &&
      tr -d '\r' <"$work/.err" | grep -qF ", but only 532 kB is free where $drive\\LUMAK3.REZ goes and 514 kB would come free from the earlier table it overwrites. Nothing was written."; then
      passed=$((passed + 1))
    else
      fail "a table that fits in no way on a small drive: status $got, stderr $(cat "$work/.err")"
    fi
  else
    echo "left out: the tables on a small drive (as root only, with a drive letter free)"
  fi
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
  exit
fi

# The message names the file's absolute path.
rm -rf ./*
program --write -o missing/LUMAK3.REZ 2>"$work/.err"
grep -qF "lumak3: I/O error creating \"$work/missing/LUMAK3.REZ\": No such file or directory" "$work/.err" &&
  passed=$((passed + 1)) || fail "absolute path: $(cat "$work/.err")"

# A reader of standard output that goes away ends the program quietly, as
# it ends any other (SIGPIPE).
rm -rf ./*
program --write -f 1 -n 1000000 -o - 2>"$work/.err" | head -c 100 >/dev/null
statuses=("${PIPESTATUS[@]}")
[[ ${statuses[0]} == 141 && ! -s "$work/.err" ]] && passed=$((passed + 1)) ||
  fail "reader gone: status ${statuses[0]}, stderr $(cat "$work/.err")"
# A count of 0 or below gives one row; the table stops at 2147483647.
rows() { program --write -f "$1" -n "$2" -o - | tail -n +8 | wc -l; }
[[ $(rows 2008 0) == 1 && $(rows -5 -3) == 1 && $(rows 2147483600 100) == 48 ]] &&
  passed=$((passed + 1)) || fail "row counts: $(rows 2008 0) $(rows -5 -3) $(rows 2147483600 100)"

# "--" alone is no option: the window, which finds no display here (or a
# build without one says so).
rm -rf ./*
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" -- >"$work/.out" 2>"$work/.err"
got=$?
[[ $got == 1 && ! -e LUMAK3.REZ ]] &&
  grep -qE 'no display to show the window on|this build has no window' "$work/.err" &&
  passed=$((passed + 1)) || fail "-- alone: status $got, stderr $(cat "$work/.err"), files $(ls -A)"

# Sizes in the unit that reads naturally: 2,630 bytes at the least against
# bash's file-size limit of one 1024-byte block.
rm -rf ./*
(ulimit -f 1 && "$exe" --write) 2>"$work/.err"
got=$?
grep -qF "The table of 101 years needs at least 2.63 kB, but the file-size limit allows only 1.02 kB. Nothing was written." "$work/.err" &&
  [[ $got == 1 && ! -e LUMAK3.REZ ]] && passed=$((passed + 1)) ||
  fail "size limit: status $got, stderr $(cat "$work/.err")"

# Under a limit on descriptors (ulimit -n), a table written in place (a
# second hard link sends it there) is written whole, or refused at once, in
# one line that says why, the earlier table kept: from 7 descriptors on
# (standard input, output and error, the file, its directory, the table
# staged, the earlier table's copy), written.  (Descriptors that the test
# was started with are closed first.  Not under the sanitizers, which open
# files of their own: UBSan reads /proc/self/maps to check a vptr.)
outcomes=""
sanitized=
ldd "$exe" 2>/dev/null | grep -q 'libasan\|libubsan' && sanitized=1
[[ -n "$sanitized" ]] && echo "skipped: descriptor limits (the sanitizers open files of their own)"
for n in $([[ -z "$sanitized" ]] && echo 4 5 6 7 8 9 10); do
  rm -rf ./* && printf 'earlier\r\n' >LUMAK3.REZ && ln LUMAK3.REZ second.rez
  (
    for fd in $(ls /proc/$BASHPID/fd); do ((fd > 2)) && eval "exec $fd>&-"; done
    ulimit -n "$n" && exec "$exe" --write
  ) 2>"$work/.err"
  got=$?
  if ((n >= 7)) && [[ $got == 0 && ! -s "$work/.err" ]] && cmp -s LUMAK3.REZ "$fixtures/LUMAK3-1950-2050.REZ" &&
    cmp -s second.rez LUMAK3.REZ; then
    outcomes+=" $n:table"
  elif ((n < 7)) && [[ $got == 1 && $(wc -l <"$work/.err") == 1 && "$(cat LUMAK3.REZ)" == $'earlier\r' ]] &&
    grep -q "^lumak3: I/O error [a-z ]* \"$work/LUMAK3.REZ\": Too many open files\$" "$work/.err"; then
    outcomes+=" $n:refused"
  else
    outcomes+=" $n:BAD($got: $(head -c 120 "$work/.err"), $(head -c 8 LUMAK3.REZ | tr '\r\n' '..'))"
  fi
done
[[ "$outcomes" != *BAD* ]] && passed=$((passed + 1)) || fail "descriptor limits:$outcomes"

# A file that takes no write (/proc/version, which root may open for
# writing) is left as it was, and the message claims no loss.
rm -rf ./*
before=$(cat /proc/version)
program --write -o /proc/version 2>"$work/.err"
got=$?
if [[ $got == 1 && "$(cat /proc/version)" == "$before" ]] && grep -qF 'lumak3: I/O error ' "$work/.err" &&
  ! grep -qE 'incomplete|failed too' "$work/.err"; then
  passed=$((passed + 1))
else
  fail "-o /proc/version: status $got, stderr $(cat "$work/.err")"
fi

# SIGINT, SIGTERM and SIGHUP (the terminal closing) stop a long run (its
# writes slowed), keep the earlier file, leave nothing else and end the
# program as the signal does.
for sig in INT TERM HUP; do
  rm -rf ./* && printf 'earlier\r\n' >LUMAK3.REZ
  # (a background job of a script starts with SIGINT ignored: restore it)
  env --default-signal=INT LD_PRELOAD="$slow" SLOW_WRITES_STARTED="$work/.started" "$exe" \
    --write -f 1000000000 -n 1000000 2>"$work/.err" &
  pid=$!
  # Once the run writes its table.
  wait_for_file "$work/.started" 60 || echo "SIG$sig: no write within 60 s" >>"$work/.err"
  rm -f "$work/.started"
  kill -"$sig" "$pid"
  wait_bounded "$pid" 30 "SIG$sig during a long run"
  got=$?
  want=$((128 + $(kill -l "$sig")))
  if [[ $got == "$want" && "$(cat LUMAK3.REZ)" == $'earlier\r' && $(ls -A | grep -vc '^\.\(out\|err\)$') == 1 && ! -s "$work/.err" ]]; then
    passed=$((passed + 1))
  else
    fail "SIG$sig: status $got (not $want), files $(ls -A | tr '\n' ' '), stderr $(cat "$work/.err")"
  fi
done

# A user held to one thread (ulimit -u 1, as nobody: as root only) gets the
# table all the same, computed on the one thread.
# (Asked through a shell, as the case runs it: setpriv itself may still
# reach a program that nobody's own processes cannot, below a folder of
# root's alone.)
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
if [[ $(id -u) == 0 ]] && ! as_nobody sh -c 'exec "$0" --version' "$exe" >/dev/null 2>&1; then
  echo "skipped: one thread only (nobody cannot run $exe from here)"
elif [[ $(id -u) == 0 ]]; then
  rm -rf ./*
  # (The leak checker needs a thread of its own.)
  ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash -c 'ulimit -u 1 && exec "$0" --write -o -' "$exe" >"$work/.out" 2>"$work/.err"
  got=$?
  [[ $got == 0 && ! -s "$work/.err" ]] && cmp -s "$work/.out" "$fixtures/LUMAK3-1950-2050.REZ" &&
    passed=$((passed + 1)) || fail "one thread: status $got, stderr $(cat "$work/.err")"
fi

# Too little memory (ulimit -v, over a range that takes the program from
# failing to load to running well): the table, or one clear line that says
# so (naming the file where the run had made it) with the earlier table
# kept; never the library's words for a failed allocation or thread, nor an
# abort.  The range is walked in steps of 500 kB up to 100 MB, where the
# first allocations of the run's threads (oneTBB's, about 79 MB here) fail,
# then of 4 MB.  A library's own initialiser that fails before the program
# starts (libgomp's, which Qt loads), or the dynamic loader's own want of
# memory for the first thread's TLS, counts as a failure to load.  (Not
# under the address sanitizer, which needs far more address space.)
rm -rf ./*
outcomes=" table"
ldd "$exe" 2>/dev/null | grep -q libasan || outcomes=""
memory_line="^lumak3: Not enough memory to (compute the table for \"$work/LUMAK3.REZ\"|start the threads that compute the table|write the table)\$"
for kb in $( [[ -z "$outcomes" ]] && seq 60000 500 99500 && seq 100000 4000 140000); do
  printf 'earlier\r\n' >LUMAK3.REZ
  (ulimit -v "$kb" && exec "$exe" --write -f 1 -n 300000) 2>"$work/.err" >/dev/null
  got=$?
  if [[ $got == 0 ]] && [[ $(tail -n +8 LUMAK3.REZ | wc -l) == 300001 ]]; then
    outcomes+=" $kb:table"
  elif [[ $got == 1 && "$(cat LUMAK3.REZ)" == $'earlier\r' ]] && grep -qE "$memory_line" "$work/.err" &&
    [[ $(wc -l <"$work/.err") == 1 ]]; then
    outcomes+=" $kb:memory"
  elif [[ $got == 127 ]] &&
    grep -qE 'error while loading shared libraries|cannot allocate TLS data structures for initial thread' "$work/.err"; then
    outcomes+=" $kb:load"
  elif [[ $got == 1 ]] && grep -qx 'libgomp: Out of memory allocating [0-9]* bytes' "$work/.err"; then
    outcomes+=" $kb:load"
  else
    outcomes+=" $kb:BAD($got: $(head -c 120 "$work/.err"))"
  fi
  rm -f LUMAK3.REZ
done
[[ "$outcomes" != *BAD* && "$outcomes" == *table* ]] && passed=$((passed + 1)) ||
  fail "too little memory:$outcomes"

# A SIGTERM that comes while the new table is put in place (the rename
# delayed by strace) comes too late: the new table is there, and the status
# says so.
rm -rf ./* && printf 'earlier\r\n' >LUMAK3.REZ
# (The leak checker cannot work under a tracer.)
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 strace -f -o /dev/null -e trace=rename,renameat,renameat2 \
  -e inject=rename,renameat,renameat2:delay_enter=2000000 \
  sh -c 'echo $$ >.pid; exec "$0" --write' "$exe" 2>"$work/.err" &
tracer=$!
for _ in $(seq 600); do [[ -s .pid ]] && break; sleep 0.05; done
# Once the program is held in the rename (rename, renameat or renameat2 on
# x86-64 and on i386: the syscall's number is the first field).
for _ in $(seq 1200); do
  grep -qE '^(82|264|316|38|302|353) ' "/proc/$(cat .pid)/syscall" 2>/dev/null && break
  sleep 0.05
done
kill -TERM "$(cat .pid)"
wait "$tracer"
got=$?
rm -f .pid
if [[ $got == 0 ]] && cmp -s LUMAK3.REZ "$fixtures/LUMAK3-1950-2050.REZ" && [[ ! -s "$work/.err" ]]; then
  passed=$((passed + 1))
else
  fail "SIGTERM during the rename: status $got (not 0), stderr $(cat "$work/.err"), $(head -c 20 LUMAK3.REZ)"
fi

# On a terminal a run that lasts shows one progress line on standard error,
# updated in place and cleared at the end (a terminal that TERM names: CI's
# environment may have none).
rm -rf ./*
script -qec "env TERM=xterm LD_PRELOAD=$slow SLOW_WRITES_MS=30 $exe --write -f 1000000 -n 200000 2>&1 >/dev/null" /dev/null >"$work/.out" </dev/null
screen=$(tr '\r' '\n' <"$work/.out")
if grep -qE '^[0-9,]+ of 200,001 years, [0-9]+ %, (about [0-9].* left|estimating the time left)' <<<"$screen" &&
  [[ "$(tail -c 4 "$work/.out" | od -An -c | tr -d ' ')" == '\r033[K' ]] && [[ -s LUMAK3.REZ ]]; then
  passed=$((passed + 1))
else
  fail "progress line: $(od -c "$work/.out" | head -5)"
fi

# With the table on that terminal, by any of its names, no progress line
# among its rows.
for name in - /dev/stdout /dev/stderr /dev/tty; do
  rm -rf ./*
  script -qec "env LD_PRELOAD=$slow SLOW_WRITES_TERMINALS=1 SLOW_WRITES_MS=50 $exe --write -f 1 -n 100000 -o $name" /dev/null >"$work/.out" </dev/null
  if ! grep -q ' years, ' "$work/.out" && grep -q $'^      100001      ' "$work/.out"; then
    passed=$((passed + 1))
  else
    fail "table on the terminal as $name: $(grep -m1 ' years, ' "$work/.out" | tr '\r' '\n' | head -c 200)"
  fi
done

# On a terminal 30 columns wide the line keeps to 29 of them, so that it
# never wraps and leaves no line behind; where TERM names no terminal that
# takes escapes (dumb, empty, unset), the line is padded over instead.
rm -rf ./*
script -qec "stty cols 30; env LD_PRELOAD=$slow SLOW_WRITES_MS=30 $exe --write -f 1000000 -n 150000 2>&1 >/dev/null" /dev/null >"$work/.out" </dev/null
widest=$(tr '\r' '\n' <"$work/.out" | sed 's/\x1b\[K//g' | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
if grep -q ' of 150,001' "$work/.out" && ((widest <= 29)); then
  passed=$((passed + 1))
else
  fail "progress line in 30 columns: $widest wide: $(tr '\r' '\n' <"$work/.out" | head -3)"
fi
for term in dumb "" unset; do
  rm -rf ./*
  how="TERM=$term"
  [[ $term == unset ]] && how="-u TERM"
  script -qec "env $how LD_PRELOAD=$slow SLOW_WRITES_MS=30 $exe --write -f 1000000 -n 150000 2>&1 >/dev/null" /dev/null >"$work/.out" </dev/null
  if grep -q ' of 150,001' "$work/.out" && ! grep -q $'\x1b\\[K' "$work/.out"; then
    passed=$((passed + 1))
  else
    fail "progress line with TERM ${term}: $(od -c "$work/.out" | tail -4)"
  fi
done

# A run short of the room that a stopped run's file gives back, while the
# process that frees that file (the stopped run's, apart) still holds it,
# waits for it and says so on its progress line, in the words of the
# window's progress box, then writes its table.  On a file system of
# 110 MB of its own (tmpfs, in a mount namespace: root only), where two
# tables of 89 MB do not fit; the slow-writes library holds the freeing
# process's file until the test lets it go, as a disk that takes seconds
# to free it would.
if [[ $(id -u) == 0 ]] && unshare -m true 2>/dev/null; then
  rm -rf ./*
  mkdir small
  touch "$work/.hold"
  "$exe" --write -f 1 -n 3000000 -o "$work/.whole"
  unshare -m bash -c '
    mount -t tmpfs -o size=110m none small && cd small || exit 77
    env LD_PRELOAD="$1" SLOW_WRITES_MS=5 SLOW_WRITES_FREE_UNTIL="$2/.hold" "$0" --write -f 1 -n 3000000 &
    first=$!
    # Once more than the 64 MB that is freed apart is written.
    for _ in $(seq 6000); do
      (($(df -B1 --output=used . | tail -n 1) >= 70000000)) && break
      sleep 0.01
    done
    kill -TERM "$first"
    wait "$first"
    echo "first: $?" >"$2/.first"
    script -qec "env TERM=xterm $0 --write -f 1 -n 3000000" /dev/null >"$2/.out" 2>&1 </dev/null &
    second=$!
    for _ in $(seq 600); do
      grep -q "waiting for a stopped run" "$2/.out" && break
      kill -0 "$second" 2>/dev/null || break
      sleep 0.05
    done
    rm -f "$2/.hold"
    wait "$second"
    echo "second: $?" >>"$2/.first"
    cmp -s LUMAK3.REZ "$2/.whole" || echo "the table differs" >>"$2/.first"
  ' "$exe" "$slow" "$work" 2>"$work/.err"
  if [[ $(cat "$work/.first" 2>/dev/null) == $'first: 143\nsecond: 0' ]] &&
    tr '\r' '\n' <"$work/.out" | grep -q '^waiting for a stopped run to free the room this table needs'; then
    passed=$((passed + 1))
  else
    fail "a run waiting for a stopped run's room: $(cat "$work/.first" 2>/dev/null) $(tr '\r' '\n' <"$work/.out" | head -n 3)"
  fi
  rm -f "$work/.hold" "$work/.first" "$work/.whole"
else
  echo "left out: a run waiting for a stopped run's room (needs root and unshare -m for a small file system)"
fi

# Without a display: an argument that nothing takes is refused as a stray
# one (status 2), while Qt's own option, with its value, reaches Qt, and
# the display's absence is told (status 1).
for entry in "extra|2|lumak3: unexpected argument 'extra'" "-style fusion|1|no display to show the window on"; do
  IFS='|' read -r arguments status text <<<"$entry"
  rm -rf ./*
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" $arguments >"$work/.out" 2>"$work/.err" </dev/null
  got=$?
  if grep -q 'this build has no window' "$work/.err" ||
    { [[ $got == "$status" ]] && grep -qF -- "$text" "$work/.err"; }; then
    passed=$((passed + 1))
  else
    fail_with "lumak3 $arguments without a display: expected status $status and \"$text\""
  fi
done

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
