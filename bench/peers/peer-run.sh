# Shared by the peer runners: installs the npm packages into the scratch
# folder (never into the repository), builds the benchmark in the release
# preset, runs it with the given filter (it writes the files it times, so both
# sides read the same bytes) and hands its figures to the JavaScript side.
# Usage (sourced): run_peers ROOT SCRATCH TARGET FILTER SCRIPT PACKAGE...
run_peers() {
  local root="$1" scratch="$2" target="$3" filter="$4" script="$5"
  shift 5
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    sudo apt-get install -y nodejs npm
  fi
  mkdir -p "$scratch/fixtures"
  local package missing=0
  for package in "$@"; do
    [[ -d "$scratch/node_modules/${package%@*}" ]] || missing=1
  done
  if ((missing)); then
    npm install --prefix "$scratch" --no-audit --no-fund --silent "$@"
  fi
  (cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j4 --target "$target" >/dev/null)
  ORVU_BENCH_FIXTURES_OUT="$scratch/fixtures" "$root/build/release/bench/$target" \
    --benchmark_filter="$filter" \
    --benchmark_min_time=0.5 --benchmark_format=json --benchmark_out="$scratch/native.json" \
    --benchmark_out_format=json >/dev/null
  node "$root/bench/peers/$script" "$scratch" "$scratch/native.json"
}
