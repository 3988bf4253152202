#!/usr/bin/env bash
# The options that `lumak3 --help` shows are the ones that the manual page's
# OPTIONS lists and that the bash completion offers: each of them in both,
# and nothing else in either.  Options that take a value take one in all
# three.  The README shows the help itself, line for line.
#   help_agreement.sh PROGRAM MANUAL-PAGE [COMPLETION]
#       (the manual page as the build makes it; the completion by default
#       packaging/lumak3.bash-completion)
set -uo pipefail
program=$1
packaging=$(cd "$(dirname "$0")/../packaging" && pwd)
manual=$2
completion=${3:-$packaging/lumak3.bash-completion}
readme=$packaging/../README.md
failed=0
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

# The words of a text, one a line: what lies between blanks and punctuation.
words() { tr -c 'A-Za-z0-9=\n-' '\n'; }
# The options a text names, one a line, sorted: --long and -x, standing as
# words of their own (-2147483648, a lone - and Qt's -platform are none).
options() { words | grep -E -- '^(--[a-z][a-z-]*|-[A-Za-z])(=|$)' | sed 's/=.*//' | sort -u; }
# Those of them that take a value: on each line that gives a --name=, the
# options it names ("-f, --first=YEAR" gives -f and --first).
valued() {
  local line
  while IFS= read -r line; do
    words <<<"$line" | grep -qE -- '^--[a-z][a-z-]*=' && options <<<"$line"
  done | sort -u
}

help=$("$program" --help) || fail "--help: status $?"
help_options=$(options <<<"$help")
help_valued=$(valued <<<"$help")
[[ -n "$help_options" ]] || fail "--help shows no options"

# The manual page: the tags of the entries of OPTIONS (the line after each
# .TP), with roff's \- as -.
tags=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" | sed -n '/^\.TP/{n;p}' | sed 's/\\-/-/g')
manual_options=$(options <<<"$tags")
# ".BR \-f ", " \-\-first =\fIYEAR\fP": the value follows the name after a blank.
manual_valued=$(valued <<<"${tags// =/=}")

# The completion: the words offered (compgen -W '...', over several lines),
# --name= for an option that takes a value, and the options whose value is
# completed apart (the case patterns before ")").
offered=$(tr '\n' ' ' <"$completion" | grep -oE "compgen -W '[^']*'" | sed "s/^compgen -W '//; s/'\$//")
completion_options=$(options <<<"$offered")
completion_valued=$(tr ' ' '\n' <<<"$offered" | valued)
patterns=$(grep -E '^[[:space:]]*-[^)]*\)[[:space:]]*$' "$completion" | tr -d ')|')
completion_patterns=$(options <<<"$patterns")

compare() { # what, expected, got
  local missing extra
  missing=$(comm -23 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tr '\n' ' ')
  extra=$(comm -13 <(printf '%s\n' "$2") <(printf '%s\n' "$3") | tr '\n' ' ')
  [[ -z "${missing// /}" ]] || fail "$1 lacks: $missing"
  [[ -z "${extra// /}" ]] || fail "$1 has, beyond --help: $extra"
}
compare "the manual page's OPTIONS" "$help_options" "$manual_options"
compare "the manual page's options with a value" "$help_valued" "$manual_valued"
compare "the completion's words" "$help_options" "$completion_options"
compare "the completion's options with a value" "$(grep -- '^--' <<<"$help_valued")" "$completion_valued"
compare "the completion's options whose value it completes" "$help_valued" "$completion_patterns"

# The README's block after "`lumak3 --help` shows:".
shown=$(awk '/`lumak3 --help` shows:/ { found = 1; next }
  found && /^```$/ { if (inside) exit; inside = 1; next }
  inside' "$readme")
[[ "$shown" == "$help" ]] ||
  fail "the README's help is not --help's: $(diff <(printf '%s\n' "$shown") <(printf '%s\n' "$help") | head -5 | tr '\n' ' ')"

if [[ $failed -eq 0 ]]; then
  echo "the same $(wc -l <<<"$help_options") options in --help, the manual page and the completion; the README shows the help"
fi
exit $((failed > 0))
