#!/usr/bin/env bash
# Runs the benchmarks from one release build, in one run, and prints each
# figure and ratio beside its target:
#   - the resume store: the tick, one write and a flush without a change at
#     10, 1,000 and 10,000 stored videos;
#   - one analytics update and the playback-time hook after sessions of 1 min,
#     1 h and 10 h over media of 10 min and 10 h, beside a diff of the whole
#     documents;
#   - the playlist rewrite against the same rewrite in JavaScript (its output
#     checked against the library's first) and the npm parsers (bench/peers);
#   - the model decoder against libprotobuf;
#   - the first caption search of a fresh process at 20,000 cues;
#   - time to ready of an online playback against the curl floor of its requests;
#   - download throughput against curl --parallel and sequential curl.
# It installs what the benchmarks need as tools/test does (tools/packages and
# tools/bench-packages); a side that cannot run is reported as MISSING, never
# left out. A target missed is reported, not failed: the figures depend on the
# machine's load. The run fails when a benchmark fails or the JavaScript
# rewrite's output differs from the library's.
# Usage: bench/run.sh [scratch-dir]   (default /tmp/orvu-bench)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="${1:-/tmp/orvu-bench}"
bin="$root/build/release/bench"
summary=()
failed=0

section() { printf '\n== %s\n' "$1"; }
# figure NAME VALUE TARGET VERDICT
figure() {
  printf '%-52s %-16s target: %-34s %s\n' "$1" "$2" "$3" "$4"
  summary+=("${4:--}  $1: $2 (target: $3)")
}
missing() {
  echo "MISSING: $*"
  summary+=("MISSING  $*")
}
fail() {
  echo "FAILED: $1" >&2
  summary+=("FAILED  $1")
  failed=1
}

# rows_out BENCH ROWS: one figure per tab-separated row (label, figure,
# target, verdict); a row labelled "error" fails BENCH with its text.
rows_out() {
  local label value target verdict
  while IFS=$'\t' read -r label value target verdict; do
    if [[ "$label" == error ]]; then
      fail "$1 $value"
    else
      figure "$label" "$value" "$target" "$verdict"
    fi
  done <<<"$2"
}

# build_and_run TARGET OUT [ARGS...]: builds bench/TARGET in the release build
# and runs it with ARGS, its figures in JSON to OUT; fails the run otherwise.
build_and_run() {
  local target="$1" out="$2"
  shift 2
  mkdir -p "$scratch"
  if ! (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j4 --target "$target" >>"$scratch/build.log"); then
    fail "building bench/$target (see $scratch/build.log)"
    return 1
  fi
  if ! "$bin/$target" "$@" --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json >/dev/null; then
    fail "bench/$target"
    return 1
  fi
}

prepare() {
  section "Packages and build"
  (cd "$root" && tools/ensure-packages) || fail "installing tools/packages"
  (cd "$root" && tools/ensure-packages tools/bench-packages) ||
    missing "tools/bench-packages could not be installed (libprotobuf-dev, protobuf-compiler)"
  mkdir -p "$scratch"
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j4 --target resume_tick analytics_update playlist_rewrite ModelDecodeBench \
      >"$scratch/build.log") || {
    fail "release build (see $scratch/build.log)"
    return 1
  }
  echo "release build: $root/build/release"
  uptime
}

# The resume store: CPU time of one write at each size, with the 5 ms target
# at 10,000; the tick, which must stay flat; and a flush without a change,
# which must write nothing (the benchmark fails if the file changes).
resume_store() {
  section "Resume store (bench/resume_tick)"
  local out="$scratch/resume_tick.json"
  if ! "$bin/resume_tick" --benchmark_min_time=1 --benchmark_format=json \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null; then
    fail "bench/resume_tick"
    return
  fi
  # One row per benchmark: label, figure, target, verdict (or an error).
  local rows
  rows="$(python3 - "$out" <<'EOF'
import json, sys
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}  # to microseconds
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name = b["name"]
    if b.get("error_occurred"):
        print(f"error\t{name}: {b.get('error_message', '')}\t\t")
        continue
    videos = int(name.rsplit(":", 1)[1])
    us = b["cpu_time"] * scale[b["time_unit"]]
    if name.startswith("BM_ResumeStoreWrite/"):
        big = videos == 10000
        print(f"resume store write, {videos:,} videos ({b.get('file_KiB', 0):.1f} KiB file)\t"
              f"{us / 1000:.3f} ms CPU\t{'at most 5 ms CPU' if big else 'none at this size'}\t"
              f"{('met' if us <= 5000 else 'MISSED') if big else ''}")
    elif name.startswith("BM_PeriodicTick/"):
        print(f"periodic tick, {videos:,} videos\t{us:.2f} µs CPU\tunchanged, flat across sizes\t")
    elif name.startswith("BM_ResumeStoreNoChange/"):
        print(f"flush without a change, {videos:,} videos\t{us:.3f} µs CPU\tnothing written\tmet")
EOF
)" || {
    fail "reading $out"
    return
  }
  rows_out "bench/resume_tick" "$rows"
}

# One analytics update (built and serialised) and the playback-time hook:
# flat across the session's length and the media's duration, the update
# linear in the changes; the diff of the whole documents shown beside it.
analytics_update() {
  section "Analytics update (bench/analytics_update)"
  local out="$scratch/analytics_update.json"
  if ! "$bin/analytics_update" --benchmark_min_time=0.5 --benchmark_format=json \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null; then
    fail "bench/analytics_update"
    return
  fi
  local rows
  rows="$(python3 - "$out" <<'EOF'
import json, sys
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}  # to microseconds
figures = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name = b["name"]
    if b.get("error_occurred"):
        print(f"error\t{name}: {b.get('error_message', '')}\t\t")
        continue
    parts = [p for p in name.split("/") if p not in ("manual_time",)]
    args = {k: int(v) for k, v in (p.split(":") for p in parts[1:])}
    us = b["cpu_time"] * scale[b["time_unit"]]
    if "observation_ns" in b:
        us = b["observation_ns"] / 1000  # per observation, the update not counted
    figures[(parts[0], args.get("duration"), args.get("session"), args.get("scale", 1))] = us
def flat(kind, scale_):
    # Against the shortest session over the shortest media: no figure may
    # grow past twice that one (a first play costs more than a replay).
    values = [v for (k, d, s, c), v in figures.items() if k == kind and c == scale_]
    base = figures.get((kind, 600, 60, scale_))
    return base is not None and max(values) <= 2 * base
for (kind, duration, session, scale_), us in sorted(figures.items()):
    where = f"{duration // 60} min media, {session // 60} min session"
    if kind == "BM_AnalyticsUpdate":
        print(f"update, {where}, changes x{scale_}\t{us:.1f} µs CPU\t"
              f"flat across sessions and media\t{'met' if flat(kind, scale_) else 'MISSED'}")
    elif kind == "BM_WholeDocumentDiff":
        print(f"whole-document diff, {where}, changes x{scale_}\t{us:.1f} µs CPU\t"
              f"reference, none\t")
    elif kind == "BM_PlaybackProgress":
        print(f"playback-time hook, {where}\t{us:.2f} µs CPU\tflat across sessions and media\t"
              f"{'met' if flat(kind, 1) else 'MISSED'}")
EOF
)" || {
    fail "reading $out"
    return
  }
  rows_out "bench/analytics_update" "$rows"
}

# The playlist rewrite against its peers (bench/peers): the same rewrite in
# JavaScript, checked first, and the npm parsers as a second reference.
playlist_rewrite() {
  section "Playlist rewrite against its peers (bench/peers)"
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing "the playlist peers: node and npm are needed"
    return
  fi
  local log="$scratch/playlist-peers.txt"
  if ! "$root/bench/peers/run.sh" "$scratch/playlist-peers" | tee "$log"; then
    fail "the playlist peers (an output differs or a run failed; see above)"
    return
  fi
  local same hls verdict
  same="$(sed -n 's/^lowest ratio against the same rewrite in JavaScript: \([0-9.]*\)x.*/\1/p' "$log")"
  hls="$(sed -n 's/^lowest ratio against hls-parser: \([0-9.]*\)x.*/\1/p' "$log")"
  figure "playlist rewrite, same rewrite in JavaScript / ours" "${same}x (lowest)" \
    "none (like for like, output checked)" ""
  verdict="$(python3 -c "print('met' if ${hls:-0} >= 10 else 'MISSED')")"
  figure "playlist rewrite, hls-parser / ours" "${hls}x (lowest)" "at least 10x" "$verdict"
}

# The model decoder against libprotobuf code generated from the test schema.
model_decode() {
  section "Model decoder against libprotobuf (bench/ModelDecodeBench)"
  if ! "$bin/ModelDecodeBench" --benchmark_list_tests | grep -q '^Peer_'; then
    missing "the libprotobuf side of the model benchmark: the build found no libprotobuf" \
      "(libprotobuf-dev and protobuf-compiler, tools/bench-packages); our side runs alone"
  fi
  local log="$scratch/model-decode.txt"
  # Its reporter colours its output always: the colours go before the log.
  if ! "$bin/ModelDecodeBench" --benchmark_min_time=0.5 | sed 's/\x1b\[[0-9;]*m//g' | tee "$log"; then
    fail "bench/ModelDecodeBench"
    return
  fi
  local task peer ratio
  while read -r task _ _ peer _ ratio; do
    figure "model $task, ours / ${peer%_}" "$ratio" "none set" ""
  done < <(grep ' ours / ' "$log")
}

# ---- First caption search ---------------------------------------------------
# The first search of a fresh process at 20,000 cues, as the app does it: the
# file parsed on a worker, searched and shown on the main thread (a sample
# process each); min/median/max wall time of 15 samples and the main thread's
# median CPU time. Then the two costs the worker took over: the text library's
# first use in a process, and a page of fresh memory.
first_caption_search() {
  section "First caption search of a process (bench/caption_search)"
  local out="$scratch/caption_search.json"
  build_and_run caption_search "$out" \
    --benchmark_filter='FirstSearchFreshProcess|TextLibraryFirstUse|FreshPages' || return
  local rows
  rows="$(python3 - "$out" <<'EOF'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}  # to milliseconds
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        print(f"error\t{b['name']}: {b.get('error_message', '')}\t\t")
        continue
    runs.setdefault((b["run_name"], b.get("label", "")), {})[b.get("aggregate_name", "")] = b
for (name, label), stats in runs.items():
    ms = {k: v["real_time"] * scale[v["time_unit"]] for k, v in stats.items()}
    if name.startswith("BM_FirstSearchFreshProcess/"):
        text = "Unicode" if "unicode:1" in name else "ASCII"
        hits = stats["median"]["hits"]
        print(f"first search, {text} cues, '{label}' ({hits:,.0f} hits)\t"
              f"{ms['min']:.2f}/{ms['median']:.2f}/{ms['max']:.2f} ms "
              f"(CPU {stats['median']['cpu_us'] / 1000:.2f})\tat most 2 ms (median)\t"
              f"{'met' if ms['median'] <= 2 else 'MISSED'}")
    elif name.startswith("BM_TextLibraryFirstUse"):
        print(f"text library's first use in a process (on the worker)\t"
              f"{ms['min']:.2f}/{ms['median']:.2f}/{ms['max']:.2f} ms\tnone\t")
    elif name.startswith("BM_FreshPages"):
        print(f"a page of fresh memory\t{stats['']['us_per_page']:.1f} µs\tnone\t")
EOF
)" || {
    fail "reading $out"
    return
  }
  rows_out "bench/caption_search" "$rows"
}

# ---- Time to ready -----------------------------------------------------------
# playOnline to the delegate's ready callback against the curl floor of the
# same requests (one easy handle, sequential, one connection), fps and cbcsi,
# warm (repeated in one process) and first in process (a fresh process per
# sample); medians. Also one request through a URL session against curl.
time_to_ready() {
  section "Time to ready against the curl floor (bench/time_to_ready)"
  local out="$scratch/time_to_ready.json"
  build_and_run time_to_ready "$out" --benchmark_min_time=0.5 || return
  local rows
  rows="$(python3 - "$out" <<'EOF'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}  # to milliseconds
median = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    kind = b["run_name"].split("/")[0]
    median[(kind, b.get("label", ""))] = b["real_time"] * scale[b["time_unit"]]
targets = {"Warm": ("warm", 1.2), "FirstInProcess": ("first in process", 1.5)}
for video in ("fps-demo", "cbcsi-demo"):
    for mode, (words, target) in targets.items():
        ours, floor = median[("TimeToReady" + mode, video)], median[("CurlFloor" + mode, video)]
        ratio = ours / floor
        print(f"time to ready, {video}, {words}\t{ours:.2f} ms\tnone (the floor below)\t")
        print(f"curl floor, {video}, {words}\t{floor:.2f} ms\tnone\t")
        print(f"time to ready / curl floor, {video}, {words}\t{ratio:.2f}x\tat most {target}x\t"
              f"{'met' if ratio <= target else 'MISSED'}")
session, curl = median[("SessionRequest", "")], median[("CurlRequest", "")]
print(f"one request, URL session / curl\t{session * 1e3:.0f} / {curl * 1e3:.0f} µs = "
      f"{session / curl:.2f}x\tnone set\t")
EOF
)" || {
    fail "reading $out"
    return
  }
  rows_out "bench/time_to_ready" "$rows"
}

# ---- Download throughput ----------------------------------------------------
# An offline download of a larger video on the loopback service against curl
# --parallel and sequential curl on the same files (100 x 1 MiB, 400 x 256 KiB),
# side by side in one run (bench/download_throughput).
download_throughput() {
  section "Download throughput against curl (bench/download_throughput)"
  if ! command -v curl >/dev/null; then
    (cd "$root" && tools/ensure-packages tools/bench-packages) >/dev/null 2>&1
  fi
  if ! command -v curl >/dev/null; then
    missing "the curl side of the download benchmark: the curl tool is needed (tools/bench-packages)"
    return
  fi
  mkdir -p "$scratch"
  if ! (cd "$root" && cmake --build --preset release -j4 --target download_throughput \
    >"$scratch/build-download.log"); then
    fail "release build of bench/download_throughput (see $scratch/build-download.log)"
    return
  fi
  local out="$scratch/download_throughput.json"
  # The library's own lines go to the log, not the summary.
  if ! "$bin/download_throughput" --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json >"$scratch/download_throughput.log" 2>&1; then
    fail "bench/download_throughput (see $scratch/download_throughput.log)"
    return
  fi
  local rows
  rows="$(python3 - "$out" <<'EOF2'
import json, sys
rates, errors = {}, []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    side, shape = b["name"].split("/")[:2]
    if b.get("error_occurred"):
        errors.append(f"{b['name']}: {b.get('error_message', '')}")
    else:
        rates[(side, shape)] = b["bytes_per_second"] / 1e6
for e in errors:
    print(f"error\t{e}\t\t")
for shape in dict.fromkeys(s for _, s in rates):
    lib, par, seq = (rates.get((side, shape)) for side in ("Library", "CurlParallel", "CurlSequential"))
    for side, rate in (("library", lib), ("curl --parallel", par), ("sequential curl", seq)):
        if rate is not None:
            print(f"download {shape}, {side}\t{rate:.1f} MB/s\tnone (a side of the ratios)\t")
    if lib and par:
        r = lib / par
        print(f"download {shape}, library / curl --parallel\t{r:.2f}\tat least 0.8\t"
              f"{'met' if r >= 0.8 else 'MISSED'}")
    if lib and seq:
        print(f"download {shape}, library / sequential curl\t{lib / seq:.2f}\tnone set\t")
EOF2
)" || {
    fail "reading $out"
    return
  }
  rows_out "bench/download_throughput" "$rows"
}

if prepare; then
  resume_store
  analytics_update
  playlist_rewrite
  model_decode
fi
first_caption_search
time_to_ready
download_throughput

section "Summary ($(date -u '+%Y-%m-%d %H:%M UTC'), $(uptime | sed 's/.*load/load/'))"
printf '%s\n' "${summary[@]}"
exit "$failed"
