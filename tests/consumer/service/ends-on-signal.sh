#!/usr/bin/env bash
# The video service ended by SIGTERM, SIGINT (Ctrl-C) or SIGHUP (its terminal
# closed) ends as when its standard input closes: the folder of its test CA,
# key included, leaves the temporary directory with it, and it exits 1 (no
# licence request) after its summary line. A signal can come twice: a closing
# terminal hangs up the service more than once (the shell passes its own
# hang-up on to the job, and the terminal's foreground group gets one too), and
# `timeout` sends its signal to the program and then to its process group. A
# repeated SIGTERM or SIGHUP does not cut the clean-up short; a second SIGINT
# (Ctrl-C again) may, and then the folder goes all the same and it exits 130.
# Usage: tests/consumer/service/ends-on-signal.sh <video service program>
# shellcheck source=preamble.sh
source "$(dirname "${BASH_SOURCE[0]}")/preamble.sh"
# Sends the signals of its words in turn, one right after the other; with a "+"
# after it (HUP+) a signal goes again and again until the process has ended (a
# zombie not yet reaped, or gone), at most 30 s: whenever it comes, a repeat
# must not leave the CA's folder behind.
send() {
  local pid="$1" word signal key state limit
  shift
  for word in "$@"; do
    signal="${word%+}"
    kill "-$signal" "$pid"
    [[ "$word" == *+ ]] || continue
    limit=$((SECONDS + 30))
    while kill "-$signal" "$pid" 2>/dev/null && ((SECONDS < limit)); do
      # Read without a fork: the service ends within milliseconds. No status: reaped.
      { while read -r key state _ && [[ "$key" != "State:" ]]; do :; done; } 2>/dev/null \
        <"/proc/$pid/status" || break
      [[ "$state" != Z ]] || break
    done
  done
  return 0
}

# The signals of a row, then the statuses it may end with. "timeout" first
# runs the service under GNU timeout (a bound only: it never expires here) and
# sends them to timeout, which passes each on to the service and then to its
# own process group, the service's.
rows=(
  "TERM|1" "INT|1" "HUP|1" "HUP+|1"
  "TERM TERM|1" "TERM+|1" "timeout TERM|1"
  "INT INT|1 130" "INT+|1 130" "timeout INT|1 130"
)
for entry in "${rows[@]}"; do
  row="${entry%|*}" statuses=" ${entry#*|} "
  read -r -a words <<<"$row"
  name="${row// /-}"
  tmp="$scratch/$name/tmp"
  documents="$scratch/$name/Documents"
  errors="$scratch/$name/stderr"
  mkdir -p "$tmp" "$documents"
  under=()
  if [[ "${words[0]}" == timeout ]]; then
    under=(timeout 150)
    words=("${words[@]:1}")
  fi
  coproc service { TMPDIR="$tmp" exec "${under[@]}" "$program" "$documents" "token" 2>"$errors"; }
  # shellcheck disable=SC2154 # coproc sets it
  pid=$service_PID
  # Kept apart from the coproc's own descriptors, which bash drops once it reaps it.
  exec {from_service}<&"${service[0]}" {to_service}>&"${service[1]}"

  if ! read -r -t 60 origin <&"$from_service"; then
    fail "$row: the service printed no origin"
    kill -KILL "$pid" 2>/dev/null || true
  else
    [[ -n "$(ls -A "$tmp")" ]] || fail "$row: no CA folder in the service's TMPDIR while it serves $origin"
    send "$pid" "${words[@]}"
    # Its output ends when it exits; a read that times out (status over 128) means it did not.
    status=0
    while read -r -t 30 _ <&"$from_service"; do :; done || status=$?
    if ((status > 128)); then
      fail "$row: the service did not end within 30 s"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  status=0
  wait "$pid" || status=$?
  exec {from_service}<&- {to_service}>&-

  leftovers="$(find "$tmp" -mindepth 1 | sed "s|^$tmp/||")"
  [[ -z "$leftovers" ]] || fail "$row: the service left in its TMPDIR: $(tr '\n' ' ' <<<"$leftovers")"
  if [[ "$statuses" != *" $status "* ]]; then
    fail "$row: the service exited $status, not one of$statuses"
  elif ((status == 1)) && ! grep -qx "licence requests: 0" "$errors"; then
    fail "$row: the service exited 1 without its summary line: $(cat "$errors")"
  fi
done

((failures == 0))
