#!/usr/bin/env bash
# Two nodehost builds side by side: the default graph rendered by A and by B in
# turn, a run of each at a time, so that the machine's load falls on both
# alike; each run's time as nodehost reports it (building the graph, rendering,
# writing the PNG) and the cpu time of the process (user and system, from
# /usr/bin/time), which a loaded machine disturbs less; then the medians, B / A
# and its range over the pairs, and the load average before and after. With --same-pixels, the last PNGs of the two
# are decoded and compared (bench/png_pixels.py).
# Usage: bench/render_ab.sh A_NODEHOST B_NODEHOST [--size WxH] [--threads N] [--runs N] [--same-pixels]
set -euo pipefail
cd "$(dirname "$0")/.."

size=2048x1024
threads=$(nproc)
runs=5
compare=0
programs=()
while (( $# > 0 )); do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --same-pixels) compare=1; shift ;;
    -*) echo "render_ab.sh: unknown option $1" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
(( ${#programs[@]} == 2 )) || { echo "usage: bench/render_ab.sh A_NODEHOST B_NODEHOST [options]" >&2; exit 2; }
for p in "${programs[@]}"; do [[ -x $p ]] || { echo "render_ab.sh: no nodehost at $p" >&2; exit 1; }; done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One render: nodehost's seconds, then the cpu seconds.
seconds() {
  /usr/bin/time -f '%U %S' -o "$out/cpu.txt" "$1" render -o "$2" --size "$size" --threads "$threads" |
    sed -n 's/.* in \([0-9.]*\) s$/\1/p'
  awk '{ print $1 + $2 }' "$out/cpu.txt"
}
median() {
  sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

echo "nodehost render, default graph, ${size}, ${threads} threads, ${runs} runs of each in turn, $(nproc) cores"
echo "A: ${programs[0]}"
echo "B: ${programs[1]}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
a=() b=() ratios=() ca=() cb=() cpuRatios=()
for (( r = 1; r <= runs; ++r )); do
  { read -r ta; read -r cpa; } < <(seconds "${programs[0]}" "$out/a.png")
  { read -r tb; read -r cpb; } < <(seconds "${programs[1]}" "$out/b.png")
  a+=("$ta") b+=("$tb") ca+=("$cpa") cb+=("$cpb")
  ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.4f", b / a }')")
  cpuRatios+=("$(awk -v a="$cpa" -v b="$cpb" 'BEGIN { printf "%.4f", b / a }')")
  printf 'run %2d: A %8.2f s (cpu %8.2f)   B %8.2f s (cpu %8.2f)   B / A %.3f (cpu %.3f)\n' \
    "$r" "$ta" "$cpa" "$tb" "$cpb" "${ratios[-1]}" "${cpuRatios[-1]}"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The medians of A and B, and of the pairs' ratios with their range.
summary() {
  local what=$1; shift
  local -n first=$1 second=$2 pairs=$3
  awk -v what="$what" -v ma="$(printf '%s\n' "${first[@]}" | median)" -v mb="$(printf '%s\n' "${second[@]}" | median)" \
      -v mr="$(printf '%s\n' "${pairs[@]}" | median)" -v lo="$(printf '%s\n' "${pairs[@]}" | sort -g | head -1)" \
      -v hi="$(printf '%s\n' "${pairs[@]}" | sort -g | tail -1)" 'BEGIN {
    printf "median %s: A %.2f s, B %.2f s; B / A %.3f (pairs %.3f to %.3f): B is %.2f x as fast\n", what, ma, mb, mr, lo, hi, 1 / mr }'
}
summary wall a b ratios
summary cpu ca cb cpuRatios
printf 'PNG: A %d bytes, B %d bytes (B / A %s)\n' "$(stat -c %s "$out/a.png")" "$(stat -c %s "$out/b.png")" \
  "$(awk -v a="$(stat -c %s "$out/a.png")" -v b="$(stat -c %s "$out/b.png")" 'BEGIN { printf "%.3f", b / a }')"
if (( compare )); then bench/png_pixels.py "$out/a.png" "$out/b.png"; fi
