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
if (( native )); then cmake --workflow --preset debug; fi
if (( windows )); then scripts/test-windows.sh; fi
if (( sanitize )); then scripts/sanitize.sh; fi
