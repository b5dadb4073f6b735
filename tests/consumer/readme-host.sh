#!/usr/bin/env bash
# The whole host of the README, as a new user takes it: its program and its
# CMakeLists.txt are copied from the README's text, built against an install
# of this build with the README's own build lines (pkg-config and CMake), and
# each build runs with the README's own run lines against the video service:
# the host plays online, then twice in one home downloads, plays the copy
# offline, waits for the download's end, lists it and deletes it, and must
# print what each of those steps leads to, in order. The run lines also stop
# with a clear message and a status that is not 0 when the service does not
# start.
# The README marks each block with the line "<!-- README host: NAME -->"
# right before it; the build and run lines name their places (the install's
# prefix, the service program) in one assignment each, where the test puts
# its own.
# Usage: tests/consumer/readme-host.sh <build-dir> <c++ compiler> <video service program> <README>
set -euo pipefail
build="$(cd "$1" && pwd)"
cxx="$2"
service_program="$(realpath "$3")"
readme="$(realpath "$4")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Built as a host builds it: no compiler launcher from the calling
# environment, whose cache would land in the (scratch) home.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
# The README's lines call c++: the compiler given (written after the install,
# below), with its warnings on and taken as errors, so the README's program
# stays clean.
mkdir "$work/bin"
export PATH="$work/bin:$PATH" CXX="$work/bin/c++"

# Writes the fenced block right after the marker line of NAME into FILE; the
# README holds exactly one such marker.
extract() {
  local name="$1" file="$2" marker="<!-- README host: $1 -->" count
  count="$(grep -cxF -- "$marker" "$readme" || true)"
  if ((count != 1)); then
    echo "readme-host: README.md holds the line \"$marker\" $count times, not once" >&2
    exit 1
  fi
  if ! awk -v marker="$marker" '
      state == 0 { if ($0 == marker) state = 1; next }
      state == 1 { if ($0 !~ /^```/) exit; state = 2; next }
      state == 2 { if ($0 == "```") { state = 3; exit } print }
      END { exit state == 3 ? 0 : 1 }' "$readme" >"$file"; then
    echo "readme-host: no whole fenced block right after \"$marker\" in README.md" >&2
    exit 1
  fi
}

# In the lines FILE, the one line that sets NAME sets it to VALUE.
place() {
  local file="$1" name="$2" value="$3" count
  count="$(grep -c "^$name=" "$file" || true)"
  if ((count != 1)); then
    echo "readme-host: README.md's $(basename "$file") sets $name in $count lines, not one" >&2
    exit 1
  fi
  {
    printf '%s=%q\n' "$name" "$value"
    grep -v "^$name=" "$file"
  } >"$file.placed"
  mv "$file.placed" "$file"
}

mkdir "$work/host"
extract host.cpp "$work/host/host.cpp"
extract CMakeLists.txt "$work/host/CMakeLists.txt"
extract build "$work/build"
extract run "$work/run"
place "$work/build" prefix "$work/prefix"

# The service as the run lines start it, but with its caption files answered
# a second late: each download then still fetches caption tracks well after
# its first "downloaded" and the copy's offline "ready", so that a sign of the
# download's end that comes early is seen (below).
printf '#!/usr/bin/env bash\nexec %q --slow-captions 1 "$@"\n' "$service_program" >"$work/slow-service"
chmod +x "$work/slow-service"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$here/host-cxx.sh" "$cxx" "$work/prefix" "$work/bin/c++" -Wall -Wextra -Werror

echo "== the README's build lines"
if ! (cd "$work/host" && bash -euo pipefail "$work/build") >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "readme-host: the README's host does not build with the README's lines" >&2
  exit 1
fi

# What the run lines must print, in this order (other lines may come
# between): the online run's, then the download road's, twice.
download_road=(
  '^state: downloading$'
  '^state: downloaded$'
  '^playing offline$'
  '^ready$'
  '^listed: [^ ]+ ".+" downloaded$'
  '^state: not downloaded$'
  '^getDownloadState: not downloaded$'
)
expected=('^ready$' "${download_road[@]}" "${download_road[@]}")

# The first line of `expected` that FILE does not print in order, or nothing.
missing_line() {
  local line next=0
  while IFS= read -r line && ((next < ${#expected[@]})); do
    if [[ "$line" =~ ${expected[next]} ]]; then next=$((next + 1)); fi
  done <"$1"
  if ((next < ${#expected[@]})); then echo "${expected[next]}"; fi
}

# The download's progress is a fraction, printed as a percentage: every
# line reads 0% to 100%, and the download reaches 100%.
progress_fault() {
  local line full=0
  while IFS= read -r line; do
    if [[ ! "$line" =~ ^progress:\ ([0-9]+)%$ ]] || ((10#${BASH_REMATCH[1]} > 100)); then
      echo "the line \"$line\""
      return
    fi
    if ((10#${BASH_REMATCH[1]} == 100)); then full=1; fi
  done < <(grep '^progress' "$1")
  if ((full == 0)); then echo "no \"progress: 100%\""; fi
}

# The library prints this line as a download completes each of its media
# selections; the fps video has three: the video, then one per caption track.
selection_done='AssetPersistenceManager.urlSession(_:aggregateAssetDownloadTask:didCompleteFor:)'
selections=3

# The first download in FILE whose sign of the end ("listed: ...") came
# before its task had completed every selection, or nothing. Each download
# is a run of the host of its own, so its lines do not mix with another's.
early_sign() {
  awk -v done_line="$selection_done" -v want="$selections" '
    /^state: downloading$/ { download++; completed = 0 }
    $0 == done_line { completed++ }
    /^listed: / && completed != want {
      printf "download %d listed its video after %d of its %d selections\n", download, completed, want
      exit
    }' "$1"
}

# Runs the README's run lines as it says (with bash, in the folder of the
# program) with the service SERVICE, their temporary directory TMP and
# their output in $work/run.out and $work/run.err; sets `status`.
run_lines() {
  local program="$1" service="$2" tmp="$3"
  cp "$work/run.template" "$work/run"
  place "$work/run" service "$service"
  status=0
  (cd "$(dirname "$work/$program")" && TMPDIR="$tmp" bash "$work/run") \
    >"$work/run.out" 2>"$work/run.err" || status=$?
}
mv "$work/run" "$work/run.template"

failures=0
fail() {
  echo "readme-host: $1" >&2
  failures=$((failures + 1))
}
for program in host/host host/build/host; do
  echo "== the README's run lines, with $program"
  # Their temporary directory: the home they make, the service's CA folder.
  tmp="$work/tmp-$(basename "$(dirname "$program")")"
  mkdir "$tmp"
  run_lines "$program" "$work/slow-service" "$tmp"
  cat "$work/run.out"
  cat "$work/run.err" >&2
  missing="$(missing_line "$work/run.out")"
  fault="$(progress_fault "$work/run.out")"
  early="$(early_sign "$work/run.out")"
  if ((status != 0)); then
    fail "the README's run lines with $program ended with status $status, not 0"
  elif [[ -n "$missing" ]]; then
    fail "$program printed no line matching '$missing' after the lines before it"
  elif [[ -n "$fault" ]]; then
    fail "$program's download progress is not a percentage up to 100%: $fault"
  elif [[ -n "$early" ]]; then
    fail "$program took a download for ended while it still ran: $early"
  elif ! grep -qx 'licence requests: 2' "$work/run.err"; then
    # One for the online playback, one for the first download's key; the
    # second download finds the key that the delete kept.
    fail "the service did not see exactly two licence requests: $(grep '^licence requests' "$work/run.err")"
  elif [[ -n "$(find "$tmp" -mindepth 1)" ]]; then
    fail "the README's run lines left in TMPDIR: $(find "$tmp" -mindepth 1 | tr '\n' ' ')"
  fi
done

# When the service does not start, the run lines stop at once with a clear
# message and a status that is not 0, leaving nothing behind: its program
# not built yet, or one that cannot start (it says so and ends).
printf '#!/usr/bin/env bash\necho "the video service could not start" >&2\nexit 1\n' \
  >"$work/failing-service"
chmod +x "$work/failing-service"
not_started=(
  "$work/no-such-dir/consumer_video_service|no video service program at $work/no-such-dir/consumer_video_service"
  "$work/failing-service|the video service did not start"
)
for case in "${not_started[@]}"; do
  service="${case%%|*}" message="${case#*|}"
  echo "== the README's run lines, with the service $service"
  tmp="$work/tmp-not-started"
  rm -rf "$tmp" && mkdir "$tmp"
  run_lines host/host "$service" "$tmp"
  cat "$work/run.out" "$work/run.err"
  if ((status == 0)); then
    fail "the run lines ended with status 0 with the service $service"
  elif ! grep -qF -- "$message" "$work/run.err"; then
    fail "the run lines did not say \"$message\" with the service $service"
  elif [[ -s "$work/run.out" ]]; then
    fail "the run lines went on without the service $service"
  elif [[ -n "$(find "$tmp" -mindepth 1)" ]]; then
    fail "the run lines left in TMPDIR: $(find "$tmp" -mindepth 1 | tr '\n' ' ')"
  fi
done
((failures == 0))
