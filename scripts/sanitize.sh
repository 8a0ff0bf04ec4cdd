#!/usr/bin/env bash
# The reliability jobs: the whole suite, `nodehost validate` at the highest
# strictness among it, under AddressSanitizer with LeakSanitizer and
# UndefinedBehaviorSanitizer (build/asan), then under ThreadSanitizer
# (build/tsan); then the fuzz target for a bounded time over its corpus
# (build/fuzz). Every sanitizer halts on its first report; a job that fails does
# not stop the ones after it, and the exit status is 1 if any failed.
# Usage: scripts/sanitize.sh [--only asan|tsan|fuzz]... [--fuzz-seconds N]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=60
jobs=()
while (( $# )); do
  case "$1" in
    --fuzz-seconds) fuzz_seconds="${2:?--fuzz-seconds takes a number}"; shift 2 ;;
    --only)
      case "${2-}" in
        asan|tsan|fuzz) jobs+=("$2"); shift 2 ;;
        *) echo "sanitize.sh: --only takes asan, tsan or fuzz" >&2; exit 2 ;;
      esac ;;
    *) echo "sanitize.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
(( ${#jobs[@]} )) || jobs=(asan tsan fuzz)

step() { echo "== $* ($(date +%T))"; }

asan() {
  step "AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
  cmake --workflow --preset asan
}

tsan() {
  # ThreadSanitizer expects the address-space layout of a kernel with at most 28
  # bits of mmap randomisation; with more it cannot start, so run without it.
  local norandom=()
  if [[ -r /proc/sys/vm/mmap_rnd_bits ]] && (( $(cat /proc/sys/vm/mmap_rnd_bits) > 28 )) &&
     setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom=(setarch "$(uname -m)" -R)
  fi
  step "ThreadSanitizer"
  "${norandom[@]}" cmake --workflow --preset tsan
}

fuzz() {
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
}

scripts/install-deps.sh

failed=()
for job in "${jobs[@]}"; do
  # Each job in a subshell of its own, so that its first failing command ends it
  # and not the jobs after it. (Under `||` the shell would ignore set -e.)
  set +e
  ( set -e; "$job" )
  status=$?
  set -e
  (( status == 0 )) || failed+=("$job")
done
if (( ${#failed[@]} )); then
  step "failed: ${failed[*]}"
  exit 1
fi
step "done"
