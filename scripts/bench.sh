#!/usr/bin/env bash
# Builds in Release and runs the benchmarks: every node against its bare formula
# and its floor, derived outputs against native ones and parameter reads (medians
# of repetitions, ending with tables of ratios, spreads and goals), the built-in
# planet's noise per octave-point on the scalar code and each vector target, then
# nodehost's render at 1, 2, 4 ... threads up to every core at 2048 x 1024 and
# 8192 x 4096, its peak memory against the map's size, and the live viewer's
# tiles per second and time from an edit to a new tile. docs/performance.md
# holds the figures of one run.
# Usage: scripts/bench.sh [--no-render] [node_bench options, e.g. --benchmark_filter=Node/]
set -euo pipefail
cd "$(dirname "$0")/.."

render=1
args=()
for arg in "$@"; do
  case "$arg" in
    --no-render) render=0 ;;
    *) args+=("$arg") ;;
  esac
done

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/bin/node_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true "${args[@]}"
echo
# The planet's noise per octave-point, scalar and each vector target: medians of 5.
build/release/bin/planet_bench --benchmark_repetitions=5 --benchmark_display_aggregates_only=true
if (( render )); then
  echo
  bench/render_scaling.sh build/release/bin/nodehost --size 2048x1024 --runs 3
  echo
  bench/render_scaling.sh build/release/bin/nodehost --size 8192x4096 --runs 1
  echo
  bench/render_memory.sh build/release/bin/nodehost
  echo
  /usr/bin/python3 bench/serve_bench.py build/release/bin/nodehost
fi
