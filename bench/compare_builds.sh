#!/usr/bin/env bash
# Compares node_bench of several builds: runs each once per round, the builds in
# turn, for several rounds, all on one core; then prints for every benchmark and
# figure (read_ns, node_ns, floor_ns, bare_ns, derived_ns) the median over the
# rounds of each run's median, and its ratio to the first build's with the range
# of the ratios of the rounds (min–max), and the load average before each run.
# A build is NAME=PATH of its node_bench, which runs with the libraries beside it.
# Usage: bench/compare_builds.sh [--rounds N] [--cpu C] [--filter REGEX] [--repetitions R]
#          NAME=NODE_BENCH NAME=NODE_BENCH ...
# e.g.   bench/compare_builds.sh --filter 'Read/(own|connected)|Node/' \
#          before=/tmp/before/build/release/bin/node_bench after=build/release/bin/node_bench
set -euo pipefail

rounds=4
cpu=2
filter='Read/(own|connected)'
repetitions=5
builds=()
while (( $# > 0 )); do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    -*) echo "compare_builds.sh: unknown option $1" >&2; exit 2 ;;
    *=*) builds+=("$1"); shift ;;
    *) echo "compare_builds.sh: a build is NAME=PATH, not $1" >&2; exit 2 ;;
  esac
done
(( ${#builds[@]} >= 2 )) || { echo "compare_builds.sh: give two builds or more" >&2; exit 2; }
for build in "${builds[@]}"; do
  [[ -x ${build#*=} ]] || { echo "compare_builds.sh: no node_bench at ${build#*=}" >&2; exit 1; }
done

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
echo "filter '$filter', $repetitions repetitions, $rounds rounds, cpu $cpu"
for (( round = 1; round <= rounds; ++round )); do
  for build in "${builds[@]}"; do
    name=${build%%=*}
    echo "round $round, $name: load average $(cut -d' ' -f1-3 /proc/loadavg)"
    taskset -c "$cpu" "${build#*=}" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
      --benchmark_report_aggregates_only=true --benchmark_out="$results/$name.$round.json" \
      --benchmark_out_format=json >/dev/null 2>&1
  done
done
echo "end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

python3 - "$results" "$rounds" "${builds[@]%%=*}" <<'EOF'
import json, statistics, sys

results, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
figures = ["read_ns", "node_ns", "floor_ns", "bare_ns", "derived_ns", "native_ns"]
# medians[name][benchmark][figure] = the run's median, one per round
medians = {name: {} for name in names}
order = []
for name in names:
    for r in range(1, rounds + 1):
        with open(f"{results}/{name}.{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") != "median":
                    continue
                bench = b["run_name"].removesuffix("/manual_time")
                if bench not in order:
                    order.append(bench)
                for fig in figures:
                    if fig in b:
                        medians[name].setdefault(bench, {}).setdefault(fig, []).append(b[fig])

base = names[0]
print("| benchmark | figure | " + " | ".join(f"{n} ns" for n in names) + " | "
      + " | ".join(f"{n} / {base}" for n in names[1:]) + " |")
print("|---|---|" + "---:|" * (2 * len(names) - 1))
for bench in order:
    for fig in figures:
        runs = [medians[n].get(bench, {}).get(fig) for n in names]
        if any(r is None or len(r) != rounds for r in runs):
            continue
        mid = [statistics.median(r) for r in runs]
        cells = [f"{m:.2f}" for m in mid]
        for r, m in zip(runs[1:], mid[1:]):
            ratios = [a / b for a, b in zip(r, runs[0])]
            cells.append(f"{m / mid[0]:.2f} ({min(ratios):.2f}–{max(ratios):.2f})")
        print(f"| {bench} | {fig} | " + " | ".join(cells) + " |")
EOF
