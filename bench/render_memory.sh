#!/usr/bin/env bash
# Peak memory of nodehost render against the map's size: each size rendered once
# on every core, under /usr/bin/time -v, and its maximum resident set size, time
# and points per second printed. A render holds a band of rows, never the whole
# map: the peak should follow the width (a row) and not the height. The PNG goes
# to a temporary folder (on the disk of $TMPDIR) and is removed after each size.
# Usage: bench/render_memory.sh [NODEHOST] [--type Color|double] [SIZE ...]
set -euo pipefail
cd "$(dirname "$0")/.."

nodehost=build/release/bin/nodehost
type=Color
sizes=()
while (( $# > 0 )); do
  case "$1" in
    --type) type=$2; shift 2 ;;
    -*) echo "render_memory.sh: unknown option $1" >&2; exit 2 ;;
    *x*) sizes+=("$1"); shift ;;
    *) nodehost=$1; shift ;;
  esac
done
(( ${#sizes[@]} > 0 )) || sizes=(1024x512 2048x1024 8192x1024 8192x4096 32768x1024)
[[ -x $nodehost ]] || { echo "render_memory.sh: no nodehost at $nodehost (build first)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "render_memory.sh: no /usr/bin/time (scripts/install-deps.sh)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
graph=()
if [[ $type == double ]]; then
  # The slope of the planet's terrain, a 16-bit greyscale map over a first pass's range.
  echo '{"node": "Planet Slope", "set": {"Position": {"source": "position"}}, "output": "double"}' >"$out/slope.json"
  graph=("$out/slope.json")
fi

echo "nodehost render ${graph[*]:+(Planet Slope, double) }${type}, every core ($(nproc)), load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%14s %14s %10s %12s %12s %12s\n' size points seconds "Mpoints/s" "peak MiB" "PNG MiB"
for size in "${sizes[@]}"; do
  /usr/bin/time -v -o "$out/time.txt" "$nodehost" render "${graph[@]}" -o "$out/map.png" --size "$size" >"$out/render.txt"
  seconds=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$out/render.txt")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/\1/p' "$out/time.txt")
  bytes=$(stat -c %s "$out/map.png")
  rm -f "$out/map.png"
  points=$(( ${size%x*} * ${size#*x} ))
  awk -v s="$size" -v p="$points" -v t="$seconds" -v k="$peak" -v b="$bytes" \
    'BEGIN { printf "%14s %14d %10.2f %12.3f %12.1f %12.1f\n", s, p, t, p / t / 1e6, k / 1024, b / 1048576 }'
done
