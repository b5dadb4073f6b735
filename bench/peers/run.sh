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
source "$root/bench/peers/peer-run.sh"
run_peers "$root" "$scratch" playlist_rewrite \
  'BM_RewriteMaster/variants:[0-9]+/active:0/captions:0$|BM_RewriteMedia' peers.cjs \
  hls-parser@0.16.1 m3u8-parser@7.2.0
