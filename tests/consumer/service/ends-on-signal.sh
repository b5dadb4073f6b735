#!/usr/bin/env bash
# The video service ended by SIGTERM, SIGINT (Ctrl-C) or SIGHUP (its terminal
# closed) ends as when its standard input closes: the folder of its test CA,
# key included, leaves the temporary directory with it. A closing terminal can
# hang up the service more than once (the shell passes its own hang-up on to
# the job, and the terminal's foreground group gets one too).
# Usage: tests/consumer/service/ends-on-signal.sh <video service program>
# shellcheck source=preamble.sh
source "$(dirname "${BASH_SOURCE[0]}")/preamble.sh"
# Sends the signal, or with a "+" after it (HUP+) sends it again and again
# until the process has ended (a zombie not yet reaped, or gone), at most 30 s:
# whenever it comes, a repeat must not cut the clean-up short.
send() {
  local pid="$1" signal="${2%+}" key state limit=$((SECONDS + 30))
  kill "-$signal" "$pid"
  [[ "$2" == *+ ]] || return 0
  while kill "-$signal" "$pid" 2>/dev/null && ((SECONDS < limit)); do
    # Read without a fork: the service ends within milliseconds. No status: reaped.
    { while read -r key state _ && [[ "$key" != "State:" ]]; do :; done; } 2>/dev/null \
      <"/proc/$pid/status" || break
    [[ "$state" != Z ]] || break
  done
  return 0
}

for signal in TERM INT HUP HUP+; do
  tmp="$scratch/$signal/tmp"
  documents="$scratch/$signal/Documents"
  mkdir -p "$tmp" "$documents"
  coproc service { TMPDIR="$tmp" exec "$program" "$documents" "token"; }
  # shellcheck disable=SC2154 # coproc sets it
  pid=$service_PID
  # Kept apart from the coproc's own descriptors, which bash drops once it reaps it.
  exec {from_service}<&"${service[0]}" {to_service}>&"${service[1]}"

  if ! read -r -t 60 origin <&"$from_service"; then
    fail "SIG$signal: the service printed no origin"
    kill -KILL "$pid" 2>/dev/null || true
  else
    [[ -n "$(ls -A "$tmp")" ]] || fail "SIG$signal: no CA folder in the service's TMPDIR while it serves $origin"
    send "$pid" "$signal"
    # Its output ends when it exits; a read that times out (status over 128) means it did not.
    status=0
    while read -r -t 30 _ <&"$from_service"; do :; done || status=$?
    if ((status > 128)); then
      fail "SIG$signal: the service did not end within 30 s"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  wait "$pid" 2>/dev/null || true
  exec {from_service}<&- {to_service}>&-

  leftovers="$(find "$tmp" -mindepth 1 | sed "s|^$tmp/||")"
  [[ -z "$leftovers" ]] || fail "SIG$signal: the service left in its TMPDIR: $(tr '\n' ' ' <<<"$leftovers")"
done

((failures == 0))
