#!/usr/bin/env bash
# Installs what is missing, then builds and runs the suites: native (build/debug),
# 32-bit Windows under Wine (scripts/test-windows.sh), and under the sanitizers
# with the fuzz target (scripts/sanitize.sh: asan, tsan, fuzz), and natively and
# under Wine again with the overload groups of function.h declared the other way
# round (reversed, windows-reversed), and in the two other native builds, Release
# (the main job's, -O3) and clang++ (release, clang). A suite that fails,
# or does not configure or build, does not stop the ones after it. Ends with one
# table of every suite; the exit status is 1 if any failed.
# Usage: scripts/test.sh [--native] [--windows] [--sanitize] [--reversed] [--builds]   (none: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

suites=()
while (( $# )); do
  case "$1" in
    --native) suites+=(native) ;;
    --windows) suites+=(windows) ;;
    --sanitize) suites+=(asan tsan fuzz) ;;
    --reversed) suites+=(reversed windows-reversed) ;;
    --builds) suites+=(release clang) ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
(( ${#suites[@]} )) || suites=(native windows asan tsan fuzz reversed windows-reversed release clang)

if [[ " ${suites[*]} " == *" windows"* ]]; then
  scripts/install-deps.sh --windows
else
  scripts/install-deps.sh
fi

run_suite() {
  case "$1" in
    native) cmake --workflow --preset debug ;;
    windows) scripts/test-windows.sh ;;
    reversed|release|clang) cmake --workflow --preset "$1" ;;
    windows-reversed) scripts/test-windows.sh --reversed ;;
    asan|tsan|fuzz) scripts/sanitize.sh --only "$1" ;;
  esac
}

# Each suite's output goes to the terminal and to build/logs/SUITE.log, from which
# its row is read: CTest's closing count, or for the fuzz target its runs.
mkdir -p build/logs
rows=()
failed_suites=0
for suite in "${suites[@]}"; do
  log=build/logs/$suite.log
  start=$SECONDS
  set +e
  run_suite "$suite" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  seconds=$(( SECONDS - start ))
  (( status == 0 )) || failed_suites=$(( failed_suites + 1 ))

  tests=- passed=- failed=- note=""
  counts=$(grep -oE '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $suite == fuzz ]]; then
    runs=$(grep -oE '^Done [0-9]+ runs' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
    if [[ -n $runs ]]; then
      tests=1 passed=$(( status == 0 )) failed=$(( status != 0 )) note="$runs runs"
    fi
  elif [[ -n $counts ]]; then
    read -r failed _ _ _ _ tests <<<"$counts"
    passed=$(( tests - failed ))
  fi
  if (( status != 0 )) && [[ $tests == - ]]; then
    note="did not reach its tests: it failed to configure, build or start ($log)"
  elif (( status != 0 )); then
    note="${note:+$note; }failed, see $log"
  fi
  rows+=("$suite|$tests|$passed|$failed|$(( seconds / 60 ))m$(printf %02d $(( seconds % 60 )))s|$note")
done

echo
printf '%-16s %6s %7s %7s %8s  %s\n' suite tests passed failed time ""
for row in "${rows[@]}"; do
  IFS='|' read -r suite tests passed failed time note <<<"$row"
  printf '%-16s %6s %7s %7s %8s  %s\n' "$suite" "$tests" "$passed" "$failed" "$time" "$note"
done
if (( failed_suites )); then
  echo "test.sh: $failed_suites of ${#suites[@]} suites failed"
  exit 1
fi
