#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite natively and
# for 32-bit Windows under Wine, then under the sanitizers with the fuzz target
# (scripts/sanitize.sh). Usage: scripts/test.sh [--native | --windows | --sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."

native=1
windows=1
sanitize=1
case "${1-}" in
  "") ;;
  --native) windows=0; sanitize=0 ;;
  --windows) native=0; sanitize=0 ;;
  --sanitize) native=0; windows=0 ;;
  *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
esac

if (( windows )); then scripts/install-deps.sh --windows; else scripts/install-deps.sh; fi

# Every suite's output also goes to a log, from which the closing line adds up
# what CTest counted in all of them.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if (( native )); then cmake --workflow --preset debug 2>&1 | tee -a "$log"; fi
if (( windows )); then scripts/test-windows.sh 2>&1 | tee -a "$log"; fi
if (( sanitize )); then scripts/sanitize.sh 2>&1 | tee -a "$log"; fi

awk '/tests passed, [0-9]+ tests? failed out of [0-9]+/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$log"
