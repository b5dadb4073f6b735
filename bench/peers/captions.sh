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
source "$root/bench/peers/peer-run.sh"
run_peers "$root" "$scratch" caption_search 'BM_ParseAndBuild/vtt:1|BM_Match' captions.cjs \
  webvtt-parser@2.2.0 node-webvtt@1.9.4
