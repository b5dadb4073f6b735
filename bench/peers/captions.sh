#!/usr/bin/env bash
# Times caption parsing (parse plus search entries) against two WebVTT parsers
# from npm, webvtt-parser and node-webvtt, and the caption search's match
# against JavaScript's filter on the same cue texts, in one run, and prints the
# ratios. It fails when cue counts, first and last cues or hit counts differ.
# The npm packages go into a scratch folder, never into the repository.
# Usage: bench/peers/captions.sh [scratch-dir]   (default /tmp/orvu-caption-peers)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="${1:-/tmp/orvu-caption-peers}"
bench="$root/build/release/bench/caption_search"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  sudo apt-get install -y nodejs npm
fi
mkdir -p "$scratch/fixtures"
if [[ ! -d "$scratch/node_modules/webvtt-parser" || ! -d "$scratch/node_modules/node-webvtt" ]]; then
  npm install --prefix "$scratch" --no-audit --no-fund --silent webvtt-parser@2.2.0 node-webvtt@1.9.4
fi
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j4 --target caption_search >/dev/null)

# The benchmark writes the files it times, so both sides read the same bytes.
ORVU_BENCH_FIXTURES_OUT="$scratch/fixtures" "$bench" \
  --benchmark_filter='BM_ParseAndBuild/vtt:1|BM_Match' \
  --benchmark_min_time=0.5 --benchmark_format=json --benchmark_out="$scratch/native.json" \
  --benchmark_out_format=json >/dev/null
node "$root/bench/peers/captions.cjs" "$scratch" "$scratch/native.json"
