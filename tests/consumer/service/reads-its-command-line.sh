#!/usr/bin/env bash
# The video service reads --slow-captions wherever it stands (before, between
# or after the documents folder and the token) and takes its seconds only as
# a whole number from 0 to 30 in decimal digits. A refused command line says
# why, ends with a status that is not 0 and makes nothing: no folder named
# after an argument, no CA folder in the temporary directory.
# Usage: tests/consumer/service/reads-its-command-line.sh <video service program>
# shellcheck source=preamble.sh
source "$(dirname "${BASH_SOURCE[0]}")/preamble.sh"

# Runs the program in a fresh folder with the words of $2 (one argument each,
# "D" standing for the documents folder "Documents" there); standard input is
# closed, so a service that starts ends at once. Sets out, err and status.
run() {
  local name="$1"
  shift
  work="$scratch/$name"
  mkdir -p "$work/cwd" "$work/tmp"
  local arguments=()
  for word in "$@"; do
    [[ "$word" == D ]] && word="$work/cwd/Documents"
    arguments+=("$word")
  done
  status=0
  (cd "$work/cwd" && TMPDIR="$work/tmp" "$program" "${arguments[@]}" </dev/null \
    >"$work/out" 2>"$work/err") || status=$?
  out="$(cat "$work/out")" err="$(cat "$work/err")"
  made="$(find "$work/cwd" "$work/tmp" -mindepth 1 | sed "s|^$work/||" | tr '\n' ' ')"
}

# Accepted: the option in each place, and none.
accepted=(
  "--slow-captions 1 D token"
  "D --slow-captions 1 token"
  "D token --slow-captions 1"
  "D token --slow-captions 30"
  "D token --slow-captions 0"
  "D token --slow-captions 007"
  "D token"
)
for i in "${!accepted[@]}"; do
  words="${accepted[$i]}"
  # shellcheck disable=SC2086 # one argument a word
  run "accepted-$i" $words
  if [[ "$(head -n 1 <<<"$out")" != https://127.0.0.1:* ]]; then
    fail "\"$words\": the service did not start: $err"
  elif [[ "$made" != "cwd/Documents cwd/Documents/metadata-store.plist " ]]; then
    fail "\"$words\": made $made, not the documents folder with its metadata store alone"
  fi
done

# Refused: each value that is not such a number, in each place, and an
# option without its value or unknown.
refused=()
for value in 0x10 1e1 -1 31 "" " 5" 5.0 +5 99999999999; do
  refused+=("--slow-captions|$value|D|token" "D|--slow-captions|$value|token"
    "D|token|--slow-captions|$value")
done
refused+=("D|token|--slow-captions" "--fast|D|token" "D|token|extra" "D")
for i in "${!refused[@]}"; do
  IFS='|' read -r -a words <<<"${refused[$i]}|"
  run "refused-$i" "${words[@]}"
  shown="${refused[$i]//|/ }"
  if ((status == 0)); then
    fail "\"$shown\" was not refused"
  elif [[ -z "$err" || -n "$out" ]]; then
    fail "\"$shown\": refused without a message, or with output: $out"
  elif [[ "$shown" == *--slow-captions* && "$err" != *"--slow-captions takes whole seconds"* ]]; then
    fail "\"$shown\": the message does not name --slow-captions: $err"
  elif [[ -n "$made" ]]; then
    fail "\"$shown\": made $made"
  fi
done

((failures == 0))
