#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite natively and
# for 32-bit Windows under Wine. Usage: scripts/test.sh [--native | --windows]
set -euo pipefail
cd "$(dirname "$0")/.."

native=1
windows=1
case "${1-}" in
  "") ;;
  --native) windows=0 ;;
  --windows) native=0 ;;
  *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
esac

if (( windows )); then scripts/install-deps.sh --windows; else scripts/install-deps.sh; fi
if (( native )); then cmake --workflow --preset debug; fi
if (( windows )); then scripts/test-windows.sh; fi
