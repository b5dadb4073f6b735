#!/usr/bin/env bash
# Times the playlist rewrite against the same rewrite written in JavaScript
# (rewrite.cjs; it fails when its output differs from the library's) and two
# general HLS parsers from npm, hls-parser (parse, then stringify) and
# m3u8-parser (parse), on the same synthetic playlist files, in one run, and
# prints the ratios.
# The npm packages go into a scratch folder, never into the repository.
# Usage: bench/peers/run.sh [scratch-dir]   (default /tmp/orvu-playlist-peers)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="${1:-/tmp/orvu-playlist-peers}"
bench="$root/build/release/bench/playlist_rewrite"

mkdir -p "$scratch/fixtures"
if [[ ! -d "$scratch/node_modules/hls-parser" || ! -d "$scratch/node_modules/m3u8-parser" ]]; then
  npm install --prefix "$scratch" --no-audit --no-fund --silent hls-parser@0.16.1 m3u8-parser@7.2.0
fi
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j4 --target playlist_rewrite >/dev/null)

# The benchmark writes the playlists it times, so both sides read the same bytes.
ORVU_BENCH_FIXTURES_OUT="$scratch/fixtures" "$bench" \
  --benchmark_filter='BM_RewriteMaster/variants:[0-9]+/active:0/captions:0$|BM_RewriteMedia' \
  --benchmark_min_time=0.5 --benchmark_format=json --benchmark_out="$scratch/native.json" \
  --benchmark_out_format=json >/dev/null
node "$root/bench/peers/peers.cjs" "$scratch" "$scratch/native.json"
