# shellcheck shell=bash disable=SC2034 # the sourcing script uses `program`
# Sourced by the video service program's test scripts, with the program as
# their first argument: strict mode, `program`, a `scratch` folder removed at
# exit, and fail(), which says a failure and counts it in `failures`.
set -euo pipefail
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}
