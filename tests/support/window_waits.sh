# Waiting on the program's windows on an X display, for the end-to-end
# scripts, which source this and define fail and $app.

# Waits for a visible window whose title is exactly $1; prints its id.
# (30 s: a loaded machine can be slow to start the program.)
wait_window() {
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# Waits until no visible window has the title $1.
wait_gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# Waits until the program has ended; fails if it does not within 30 s,
# naming the windows still up.
wait_ended() {
  for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null &&
    fail "program still running after $1 (windows: $(xdotool search --onlyvisible --name . 2>/dev/null |
      while read -r w; do xdotool getwindowname "$w"; done | tr '\n' ,))"
  return 0
}
# The directory holds LUMAK3.REZ with the earlier table, and nothing else.
expect_earlier_table_alone() {
  [[ "$(ls -A)" == "LUMAK3.REZ" ]] || fail "directory holds: $(ls -A | tr '\n' ' ')"
  [[ "$(cat LUMAK3.REZ)" == "earlier table" ]] || fail "LUMAK3.REZ changed: $(head -c 200 LUMAK3.REZ)"
}
# Waits for the "Finished" box, titled $1, of a run whose table is in place
# once the command given succeeds; prints its id.  On a loaded machine even
# a short run can show its progress box, under the same title, and that box
# closes before the "Finished" box opens: a box seen while the table was not
# yet in place is the progress box, and so is one that closes by itself
# within a second (the progress box closes at the run's next tick; the
# "Finished" box waits to be dismissed).  (30 s.)
wait_finished() { # title command...
  local title=$1 seen=" " ids id candidate= since
  shift
  for _ in $(seq 600); do
    ids=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null) || ids=
    if ! "$@"; then
      for id in $ids; do seen+="$id "; done
    elif [[ -n $candidate ]]; then
      if [[ " $ids " != *" $candidate "* ]]; then
        seen+="$candidate "
        candidate=
      elif ((${EPOCHREALTIME/./} - since >= 1000000)); then
        echo "$candidate"
        return 0
      fi
    else
      for id in $ids; do
        [[ $seen == *" $id "* ]] && continue
        candidate=$id since=${EPOCHREALTIME/./}
        break
      done
    fi
    sleep 0.05
  done
  return 1
}
