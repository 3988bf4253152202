# Sourced by the test scripts that run under set -e: a command whose
# failure ends the script says which it was, where, and with what status,
# so that no failure leaves an empty log.
set -E
say_failure() { # status line command
  local where="${BASH_SOURCE[1]##*/}:$2" i
  for ((i = 1; i < ${#FUNCNAME[@]} - 1; i++)); do
    where+=" in ${FUNCNAME[i]}, called from line ${BASH_LINENO[i]}"
  done
  echo "FAIL: $where: \"$3\" ended with status $1" >&2
}
trap 'say_failure $? $LINENO "$BASH_COMMAND"' ERR
