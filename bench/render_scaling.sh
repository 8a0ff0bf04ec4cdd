#!/usr/bin/env bash
# Renders the default graph with nodehost at 1, 2, 4 ... threads and at every core,
# and prints points per second and parallel efficiency (the time on one thread over
# N times the time on N threads). Each count is rendered several times, the counts
# in turn; the table gives the median time and its range, which is nodehost's own
# figure: building the graph, rendering and writing the PNG (which is compressed
# while the threads render). --counts "1 15" picks the thread counts instead, the
# first of them 1.
# With --ceiling, it then runs N independent one-thread renders at once for each
# count N (a strip of the map, 1/16 of its height at its pixel size), against
# one alone: the efficiency that the machine allows such work with nothing
# shared between the renders (its cores' clocks and caches under load), a
# ceiling for the render's own.
# Usage: bench/render_scaling.sh [NODEHOST] [--size WxH] [--runs N] [--counts "1 N ..."] [--ceiling]
set -euo pipefail
cd "$(dirname "$0")/.."

nodehost=build/release/bin/nodehost
size=2048x1024
runs=3
counts=()
ceiling=0
while (( $# > 0 )); do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --counts) read -r -a counts <<<"$2"; shift 2 ;;
    --ceiling) ceiling=1; shift ;;
    -*) echo "render_scaling.sh: unknown option $1" >&2; exit 2 ;;
    *) nodehost=$1; shift ;;
  esac
done
[[ -x $nodehost ]] || { echo "render_scaling.sh: no nodehost at $nodehost (build first)" >&2; exit 1; }

cores=$(nproc)
if (( ${#counts[@]} == 0 )); then
  for (( n = 1; n < cores; n *= 2 )); do counts+=("$n"); done
  counts+=("$cores")
fi
[[ ${counts[0]} == 1 ]] || { echo "render_scaling.sh: the first count is 1, the base of the efficiency" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One render at a thread count: nodehost's reported seconds.
seconds() {
  "$nodehost" render -o "$out/map.png" --size "$size" --threads "$1" | sed -n 's/.* in \([0-9.]*\) s$/\1/p'
}
median() {
  sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# The runs interleave the counts (1, 2, 4 ... then again), so that a change in
# the machine's load falls on every count alike.
declare -A times
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for (( r = 0; r < runs; ++r )); do
  for n in "${counts[@]}"; do times[$n]+="$(seconds "$n") "; done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

points=$(( ${size%x*} * ${size#*x} ))
echo "nodehost render, default graph, ${size} (${points} points), median of ${runs} interleaved runs, $(nproc) cores"
echo "load average before: ${load_before}; after: ${load_after}"
printf '%8s %10s %10s %10s %14s %9s %11s\n' threads seconds min max "Mpoints/s" speedup efficiency
one=""
for n in "${counts[@]}"; do
  list=$(printf '%s\n' ${times[$n]})
  t=$(median <<<"$list")
  lo=$(sort -g <<<"$list" | head -1)
  hi=$(sort -g <<<"$list" | tail -1)
  [[ -n $one ]] || one=$t
  awk -v n="$n" -v t="$t" -v lo="$lo" -v hi="$hi" -v one="$one" -v p="$points" \
    'BEGIN { printf "%8d %10.2f %10.2f %10.2f %14.3f %9.2f %10.1f%%\n", n, t, lo, hi, p / t / 1e6, one / t, 100 * one / (n * t) }'
done

(( ceiling )) || exit 0
width=${size%x*}
strip=(render --size "${width}x$(( ${size#*x} / 16 > 0 ? ${size#*x} / 16 : 1 ))" --region "-180,0,180,11.25" --threads 1 -q)
# Wall seconds of N one-thread strip renders started at once, one line each.
at_once() {
  local i
  for (( i = 0; i < $1; ++i )); do
    /usr/bin/time -f %e -o "$out/t$i" "$nodehost" "${strip[@]}" -o "$out/strip$i.png" &
  done
  wait
  for (( i = 0; i < $1; ++i )); do tail -n 1 "$out/t$i"; done
}
declare -A alone together
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for (( r = 0; r < runs; ++r )); do
  for n in "${counts[@]}"; do
    (( n > 1 )) || continue
    alone[$n]+="$(at_once 1) "
    together[$n]+="$(at_once "$n" | tr '\n' ' ')"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "independent one-thread renders of ${strip[2]} (latitudes 0 to 11.25), N at once against one alone, ${runs} rounds"
echo "load average before: ${load_before}; after: ${load_after}"
printf '%8s %12s %12s %11s\n' renders "alone s" "at once s" ceiling
for n in "${counts[@]}"; do
  (( n > 1 )) || continue
  a=$(printf '%s\n' ${alone[$n]} | median)
  t=$(printf '%s\n' ${together[$n]} | median)
  awk -v n="$n" -v a="$a" -v t="$t" 'BEGIN { printf "%8d %12.2f %12.2f %10.1f%%\n", n, a, t, 100 * a / t }'
done
