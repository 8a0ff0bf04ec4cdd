#!/usr/bin/env bash
# Times nodehost on graph files made to cost far more than their size: an
# object of 1,000,000 unknown parameters (18 MB), one of 1,000,000 unknown
# keys, a root that is an array of 6,100,000 numbers (55 MB), and a balanced
# tree of 262,143 "add" sources (11 MB) that passes the cap of evaluations for
# a point. Each is refused; the script prints the median wall time and peak
# memory of RUNS runs. Given a second nodehost, the two run interleaved, so
# that the machine's load falls on both alike.
# Usage: bench/hostile_graph_refusals.sh NODEHOST [BASELINE_NODEHOST] [RUNS]   (RUNS: 7)
set -euo pipefail
(( $# >= 1 )) || { echo "usage: $0 NODEHOST [BASELINE_NODEHOST] [RUNS]" >&2; exit 2; }
builds=("$1")
[[ -n ${2:-} ]] && builds+=("$2")
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
keys = ', '.join('"k%d": %d' % (i, i) for i in range(1000000))
open(work + '/parameters.json', 'w').write('{"node": "Real Power", "set": {' + keys + '}}')
open(work + '/keys.json', 'w').write('{"node": "Real Power", ' + keys + '}')
open(work + '/array.json', 'w').write('[' + ','.join(['12345678'] * 6100000) + ']')
def tree(depth):
    if depth == 0:
        return '{"source": "add", "set": {"A": 1, "B": 2}}'
    half = tree(depth - 1)
    return '{"source": "add", "set": {"A": %s, "B": %s}}' % (half, half)
open(work + '/tree.json', 'w').write(tree(17))
PY

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf '%-16s %-8s %12s %12s\n' graph build "median s" "median KB"
for graph in parameters keys array tree; do
  : >"$work/times"
  for (( i = 0; i < runs; ++i )); do
    for b in "${!builds[@]}"; do
      status=0
      /usr/bin/time -o "$work/one" -f "%e %M" "${builds[$b]}" render "$work/$graph.json" -o "$work/map.png" \
        --size 4x2 -q 2>/dev/null || status=$?
      (( status == 1 )) || { echo "$0: ${builds[$b]} did not refuse $graph.json (status $status)" >&2; exit 1; }
      echo "$b $(tail -n 1 "$work/one")" >>"$work/times"
    done
  done
  for b in "${!builds[@]}"; do
    name=$([[ $b == 0 ]] && echo given || echo baseline)
    seconds=$(awk -v b="$b" '$1 == b {print $2}' "$work/times" | median)
    kb=$(awk -v b="$b" '$1 == b {print $3}' "$work/times" | median)
    printf '%-16s %-8s %12s %12s\n' "$graph.json" "$name" "$seconds" "$kb"
  done
done
