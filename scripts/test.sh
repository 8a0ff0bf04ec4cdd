#!/usr/bin/env bash
# Installs what is missing, builds the native suite and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --workflow --preset debug
