#!/usr/bin/env bash
# The reliability jobs: the whole suite, `nodehost validate` at the highest
# strictness among it, under AddressSanitizer with LeakSanitizer and
# UndefinedBehaviorSanitizer (build/asan), then under ThreadSanitizer
# (build/tsan); then the fuzz target for a bounded time over its corpus
# (build/fuzz). Every sanitizer halts on its first report.
# Usage: scripts/sanitize.sh [--fuzz-seconds N]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=60
while (( $# )); do
  case "$1" in
    --fuzz-seconds) fuzz_seconds="${2:?--fuzz-seconds takes a number}"; shift 2 ;;
    *) echo "sanitize.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

step() { echo "== $* ($(date +%T))"; }

scripts/install-deps.sh

step "AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

# ThreadSanitizer expects the address-space layout of a kernel with at most 28
# bits of mmap randomisation; with more it cannot start, so run without it.
tsan=()
if [[ -r /proc/sys/vm/mmap_rnd_bits ]] && (( $(cat /proc/sys/vm/mmap_rnd_bits) > 28 )) &&
   setarch "$(uname -m)" -R true 2>/dev/null; then
  tsan=(setarch "$(uname -m)" -R)
fi
step "ThreadSanitizer"
"${tsan[@]}" cmake --workflow --preset tsan

step "fuzzing for ${fuzz_seconds} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# New inputs go to the build's own folder; the corpus in the repository is only
# read.
mkdir -p build/fuzz/corpus
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
LSAN_OPTIONS=suppressions=tests/sanitizers/lsan.supp:print_suppressions=0 \
  build/fuzz/bin/node_fuzzer -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus tests/fuzz/corpus
step "done"
